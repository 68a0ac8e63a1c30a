" Vim syntax file for corvantis (.corv).
" Install: copy syntax/ and ftdetect/ into ~/.vim (or a package's start/ folder).
"
" Every word of the language is a path under the root word corvantis, so the
" vocabulary is matched as whole paths. Where two items start at the same place
" Vim prefers the one defined later: the bare root word comes first and the
" longer, more specific paths after it.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim
syn case match

syn match corvOperator "[-+*/%<>=!]"

" The root word alone (the bare root type), or a path this file does not know.
syn match corvRoot "\<corvantis\>"

syn match corvConditional "\<corvantis\.statement\.\%(if\|else\)\>"
syn match corvRepeat "\<corvantis\.statement\.\%(while\|for\)\>"
syn match corvReturn "\<corvantis\.return\>"
syn match corvReturns "\<corvantis\.returns\>"
syn match corvInclude "\<corvantis\.include\>"
syn match corvAccess "\<corvantis\.\%(public\|protected\)\>"
syn match corvType "\<corvantis\.\%(variable\|container\)\.\h\w*\>"
syn match corvBoolean "\<corvantis\.bool\.\%(true\|false\)\>"
syn match corvLibrary "\<corvantis\.library\.\h\w*\.\h\w*\>"
syn match corvModule "\<corvantis\.\%(console\|time\|file\|directory\|random\|system\|analyze\|help\)\%(\.\h\w*\)*\>"
syn match corvMain "\<corvantis\.main\>"

syn match corvCapsule "\<corvantis\.capsule\>" nextgroup=corvCapsuleName skipwhite
syn match corvCapsuleName "\%(corvantis\.\)\=\h\w*" contained
syn match corvSpacesuit "\<corvantis\.spacesuit\>" nextgroup=corvSuitName skipwhite
syn match corvSuitName "\h\w*" contained nextgroup=corvSuperOpen skipwhite
syn match corvSuperOpen "(" contained nextgroup=corvSuperclass skipwhite
syn match corvSuperclass "\h\w*" contained

" A duration is a number followed by ms on the same line; it is defined after
" the plain number so that it wins where both start.
syn match corvNumber "\<\d\+\%(\.\d\+\)\="
syn match corvDuration "\<\d\+\%(\.\d\+\)\=\s*ms\>"

" Escapes are tried in the lexer's order; a placeholder such as \threads is
" defined after the one-letter escapes so that it wins over \t.
syn match corvEscape "\\\%(void\|n\|t\|r\|\\\|\"\)" contained
syn match corvPlaceholder "\\\%(memtotal\|memused\|threads\|home\|user\|cwd\)" contained
" A literal may not run past its line.
syn region corvString start=+"+ skip=+\\\\\|\\"+ end=+"+ end=+$+ contains=corvEscape,corvPlaceholder

syn match corvComment "//.*$" contains=@Spell
syn match corvShebang "\%^#!.*$"

hi def link corvOperator Operator
hi def link corvRoot Keyword
hi def link corvConditional Conditional
hi def link corvRepeat Repeat
hi def link corvReturn Statement
hi def link corvReturns StorageClass
hi def link corvInclude Include
hi def link corvAccess StorageClass
hi def link corvType Type
hi def link corvBoolean Boolean
hi def link corvLibrary Identifier
hi def link corvModule Function
hi def link corvMain Function
hi def link corvCapsule Keyword
hi def link corvCapsuleName Function
hi def link corvSpacesuit Keyword
hi def link corvSuitName Structure
hi def link corvSuperclass Type
hi def link corvNumber Number
hi def link corvDuration Number
hi def link corvEscape SpecialChar
hi def link corvPlaceholder Special
hi def link corvString String
hi def link corvComment Comment
hi def link corvShebang PreProc

let b:current_syntax = "corvantis"
let &cpo = s:cpo_save
unlet s:cpo_save
