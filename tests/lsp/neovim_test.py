#!/usr/bin/env python3
"""A real editor on the language server: headless Neovim, set up with the
snippet under editors/nvim and the Vim files under editors/vim, opens a file
with an error, reads the diagnostic back, completes corvantis.cons, fixes the
error and sees the diagnostic go. Then the plain-Vim set-up of
editors/vim/lsp.vim: :make runs corv --check, and its error format turns both
forms of diagnostic into quickfix entries.

    neovim_test.py --corv CORV --nvim NVIM --editors EDITORS_DIR

Neovim writes what it saw to a JSON file; the whole run is bounded in time.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM = """corvantis.capsule corvantis.main() {
    corvantis.console.display(missing)
}
corvantis.cons
"""

# For :make, one file with a parse error and one with a resolve error.
BROKEN = {
    "parse.corv": "corvantis.variable.number x = 1\nx = 1 y\n",
    "name.corv": "corvantis.capsule f() {\n    corvantis.return(nowhere)\n}\n",
}

SCRIPT = r"""
local out = {}
local ok, problem = pcall(function()
  vim.opt.runtimepath:append(os.getenv("EDITORS") .. "/vim")
  vim.cmd("filetype on")
  vim.g.corvantis_corv = os.getenv("CORV")
  vim.cmd("luafile " .. os.getenv("EDITORS") .. "/nvim/corvantis_lsp.lua")
  vim.cmd("edit " .. os.getenv("PROGRAM"))
  local buf = vim.api.nvim_get_current_buf()
  out.filetype = vim.bo[buf].filetype
  if not vim.wait(30000, function() return #vim.diagnostic.get(buf) > 0 end, 20) then
    error("no diagnostic arrived")
  end
  local d = vim.diagnostic.get(buf)[1]
  out.diagnostic = { lnum = d.lnum, col = d.col, end_col = d.end_col, message = d.message }
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) },
                   position = { line = 3, character = 14 } }
  local answers = vim.lsp.buf_request_sync(buf, "textDocument/completion", params, 30000)
  out.labels = {}
  for _, answer in pairs(answers or {}) do
    local result = answer.result or {}
    for _, item in ipairs(result.items or result) do table.insert(out.labels, item.label) end
  end
  vim.api.nvim_buf_set_lines(buf, 1, 2, false, { '    corvantis.console.display("fine")' })
  out.cleared = vim.wait(30000, function() return #vim.diagnostic.get(buf) == 0 end, 20)
  vim.cmd("source " .. os.getenv("EDITORS") .. "/vim/lsp.vim")
  out.quickfix = {}
  for _, name in ipairs({ "parse.corv", "name.corv" }) do
    vim.cmd("edit! " .. name)
    vim.cmd("silent make")
    for _, entry in ipairs(vim.fn.getqflist()) do
      if entry.valid == 1 then
        table.insert(out.quickfix, { file = vim.fn.bufname(entry.bufnr), lnum = entry.lnum,
                                     text = entry.text })
      end
    end
  end
end)
if not ok then out.problem = tostring(problem) end
vim.fn.writefile({ vim.fn.json_encode(out) }, os.getenv("RESULT"))
for _, client in pairs(vim.lsp.get_active_clients()) do client.stop() end
vim.cmd("qa!")
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corv", required=True)
    parser.add_argument("--nvim", required=True)
    parser.add_argument("--editors", required=True)
    options = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="corv-nvim-")
    try:
        program = os.path.join(scratch, "prog.corv")
        with open(program, "w") as f:
            f.write(PROGRAM)
        for name, text in BROKEN.items():
            with open(os.path.join(scratch, name), "w") as f:
                f.write(text)
        script = os.path.join(scratch, "test.lua")
        with open(script, "w") as f:
            f.write(SCRIPT)
        result = os.path.join(scratch, "result.json")
        env = dict(os.environ, CORV=os.path.abspath(options.corv), PROGRAM=program,
                   RESULT=result, EDITORS=os.path.abspath(options.editors),
                   HOME=scratch, XDG_CONFIG_HOME=scratch, XDG_DATA_HOME=scratch,
                   XDG_STATE_HOME=scratch, XDG_CACHE_HOME=scratch,
                   PATH=os.path.dirname(os.path.abspath(options.corv)) + os.pathsep
                   + os.environ.get("PATH", ""))
        try:
            run = subprocess.run([options.nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n",
                                  "-c", "luafile " + script], env=env, cwd=scratch,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=100)
        except subprocess.TimeoutExpired:
            print("FAIL Neovim did not finish in 100 seconds")
            return 1
        if not os.path.exists(result):
            print("FAIL Neovim wrote no result; status %d\n%s" % (
                run.returncode, (run.stdout + run.stderr).decode(errors="replace")))
            return 1
        with open(result) as f:
            seen = json.load(f)
        print(json.dumps(seen, indent=1))
        problems = []
        if "problem" in seen:
            problems.append(seen["problem"])
        if seen.get("filetype") != "corvantis":
            problems.append("the file did not get the corvantis filetype")
        want = {"lnum": 1, "col": 30, "end_col": 37,
                "message": "unknown variable in capsule: missing"}
        if seen.get("diagnostic") != want:
            problems.append("diagnostic %r, want %r" % (seen.get("diagnostic"), want))
        if seen.get("labels") != ["console"]:
            problems.append("corvantis.cons completes to %r, want ['console']" % seen.get("labels"))
        if seen.get("cleared") is not True:
            problems.append("the diagnostic stayed after the error was fixed")
        want = [{"file": "parse.corv", "lnum": 2,
                 "text": "unexpected Word(y) after the end of a statement"},
                {"file": "name.corv", "lnum": 2, "text": "unknown variable in capsule: nowhere"}]
        if seen.get("quickfix") != want:
            problems.append("quickfix %r, want %r" % (seen.get("quickfix"), want))
        for p in problems:
            print("FAIL " + p)
        print("neovim: " + ("FAILED" if problems else "ok"))
        return 1 if problems else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
