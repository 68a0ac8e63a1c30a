" The corvantis language server in Vim, through the vim-lsp plugin
" (github.com/prabirshrestha/vim-lsp): errors as you type, completion of the
" corvantis. paths, hover and go-to-definition. Source this file from your
" vimrc after the plugin is loaded; the ftdetect/ and syntax/ files of this
" folder give .corv files their filetype.
"
" Without any plugin, `corv --check` serves as a compiler: `:make` then lists
" every diagnostic of the current file in the quickfix list (see below).
if executable('corv')
  augroup corvantis_lsp
    autocmd!
    autocmd User lsp_setup call lsp#register_server({
          \ 'name': 'corv',
          \ 'cmd': {server_info -> ['corv', '--lsp']},
          \ 'allowlist': ['corvantis'],
          \ })
  augroup END
endif

" corv --check prints parse errors as "corvantis: FILE:LINE: MESSAGE" and
" other errors as "corvantis: MESSAGE (FILE:LINE)"; the excerpt lines that
" follow each one are passed over.
augroup corvantis_check
  autocmd!
  autocmd FileType corvantis setlocal makeprg=corv\ --check\ %
  autocmd FileType corvantis setlocal errorformat=corvantis:\ %f:%l:\ %m,corvantis:\ %m\ (%f:%l),%-G%.%#
augroup END
