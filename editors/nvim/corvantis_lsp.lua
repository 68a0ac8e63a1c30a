-- The corvantis language server in Neovim (0.7 or later): errors as you type,
-- completion of the corvantis. paths, hover and go-to-definition.
--
-- Put this file in ~/.config/nvim/plugin/ (or :luafile it from init.lua), and
-- the Vim files of ../vim (ftdetect/, syntax/) on the runtimepath, so that
-- .corv files get the corvantis filetype. The server is `corv --lsp`; set
-- vim.g.corvantis_corv to the full path of corv when it is not on $PATH.

local clients = {} -- one server per directory, by directory

local function start(args)
  local buf = args.buf
  local name = vim.api.nvim_buf_get_name(buf)
  local root = name ~= "" and vim.fn.fnamemodify(name, ":p:h") or vim.fn.getcwd()
  local config = {
    name = "corv",
    cmd = { vim.g.corvantis_corv or "corv", "--lsp" },
    root_dir = root,
  }
  if vim.lsp.start then -- 0.8 and later reuse a running server themselves
    vim.lsp.start(config, { bufnr = buf })
    return
  end
  local id = clients[root]
  if id == nil or vim.lsp.get_client_by_id(id) == nil then
    id = vim.lsp.start_client(config)
    clients[root] = id
  end
  if id then
    vim.lsp.buf_attach_client(buf, id)
    vim.bo[buf].omnifunc = "v:lua.vim.lsp.omnifunc"
  end
end

vim.api.nvim_create_autocmd("FileType", {
  pattern = "corvantis",
  callback = start,
  desc = "start the corvantis language server",
})
