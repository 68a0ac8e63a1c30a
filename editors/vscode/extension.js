// Starts `corv --lsp` for corvantis files. The command line comes from the
// corvantis.server.command setting, so a corv outside $PATH can be named.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const [command, ...args] = vscode.workspace
    .getConfiguration("corvantis")
    .get("server.command", ["corv", "--lsp"]);
  client = new LanguageClient(
    "corvantis",
    "corvantis",
    { command, args },
    { documentSelector: [{ language: "corvantis" }] }
  );
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
