// Puts the page together: one HTML file that holds its style, its scripts
// and the WebAssembly module, under a content security policy that lets it
// load nothing from anywhere and run only its own scripts.
//
//   node assemble.mjs --template page.html --style page.css
//       --script codec.js --script text.js --script page.js
//       --module txb-module.js --version VERSION --out txb.html
// (web/CMakeLists.txt runs it, with the version of project()).
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({
  options: {
    template: { type: 'string' },
    style: { type: 'string' },
    script: { type: 'string', multiple: true },
    module: { type: 'string' },
    version: { type: 'string' },
    out: { type: 'string' },
  },
});

const read = (file) => readFileSync(file, 'utf8');
const style = read(args.style);
// The page's scripts without the lines that are comments alone, which are
// for whoever reads the sources (a line of a template literal that starts
// with // would be lost, and none does: the page's tests see every text).
// The module first: it defines createTxbModule, which the page calls.
const uncommented = (text) =>
  text
    .split('\n')
    .filter((line) => !/^\s*\/\//.test(line))
    .join('\n');
const script = [read(args.module), ...args.script.map((file) => uncommented(read(file)))].join('\n');

// Inline code must not end its element early or open a comment there.
for (const [name, text] of [['style', style], ['script', script]]) {
  if (/<\/(script|style)|<!--/i.test(text)) {
    console.error(`assemble.mjs: the ${name} holds text that would break the page's markup`);
    process.exit(1);
  }
}

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'img-src data:',
  // The module's own bytes, which its loader fetches from a data: URL.
  'connect-src data:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fills = { '@POLICY@': policy, '@VERSION@': args.version, '@STYLE@': style, '@SCRIPT@': script };
let page = read(args.template);
for (const [mark, text] of Object.entries(fills)) {
  if (!page.includes(mark)) {
    console.error(`assemble.mjs: ${args.template} lacks ${mark}`);
    process.exit(1);
  }
  page = page.split(mark).join(text);
}
writeFileSync(args.out, page);
