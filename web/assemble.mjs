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
// for whoever reads the sources, nor blank lines, nor the indentation,
// which only the sources' reader needs. Both would change a template
// literal that runs over several lines, and none does: a script that holds
// one (a line with an odd number of backticks) is refused here.
// The module first: it defines createTxbModule, which the page calls.
const uncommented = (text, file) =>
  text
    .split('\n')
    .filter((line) => !/^\s*\/\//.test(line))
    .map((line, i) => {
      if ((line.replace(/\\`/g, '').match(/`/g) ?? []).length % 2 === 1) {
        console.error(`assemble.mjs: ${file}: a template literal runs over more than one line (${i + 1}: ${line.trim()})`);
        process.exit(1);
      }
      return line.trimStart();
    })
    .filter((line) => line !== '')
    .join('\n');
const script = [read(args.module), ...args.script.map((file) => uncommented(read(file), file))].join('\n');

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
