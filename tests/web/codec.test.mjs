// The WebAssembly module under Node: the library's reference vectors
// (tests/vectors.txt), every byte value against the format's definition,
// and a large input.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const createTxbModule = require(process.env.TXB_WEB_MODULE);
const { txbCodec } = require('../../web/codec.js');
const codec = txbCodec(await createTxbModule());

// The format from its definition: decoding rotates left by two, then XORs
// 0xA7; encoding rotates right by two, then XORs 0xE9; the line-break tests
// look at the byte as read.
const decodeByte = (b) => (((b << 2) | (b >> 6)) & 0xff) ^ 0xa7;
const encodeByte = (t) => (((t >> 2) | (t << 6)) & 0xff) ^ 0xe9;
// A failed comparison of megabytes would print them all.
const sameBytes = (a, b) => a !== null && a.length === b.length && Buffer.compare(a, b) === 0;
function referenceToText(txb) {
  const text = new Uint8Array(2 * txb.length);
  let n = 0;
  for (const b of txb) {
    if (b === 0x0a) {
      text[n++] = 0x0d;
      text[n++] = 0x0a;
    } else {
      text[n++] = decodeByte(b);
    }
  }
  return text.slice(0, n);
}
function referenceToTxb(text) {
  const txb = new Uint8Array(text.length);
  let n = 0;
  for (const t of text) {
    if (t !== 0x0d) {
      txb[n++] = t === 0x0a ? t : encodeByte(t);
    }
  }
  return txb.slice(0, n);
}

const hexBytes = (words) => Uint8Array.from(words.filter((w) => w !== '-').map((w) => parseInt(w, 16)));
const vectors = readFileSync(process.env.TXB_VECTORS, 'utf8')
  .split('\n')
  .map((line) => line.match(/^(to_txb|to_text) (\S+) : (.*) -> (.*)$/))
  .filter(Boolean)
  .map(([, direction, name, input, output]) => ({
    direction,
    name,
    input: hexBytes(input.trim().split(/\s+/)),
    output: hexBytes(output.trim().split(/\s+/)),
  }));

test('the vectors file is read', () => {
  assert.ok(vectors.length > 0, 'no vectors read');
});

for (const { direction, name, input, output } of vectors) {
  test(`${direction} ${name}`, () => {
    const convert = direction === 'to_txb' ? codec.toTxb : codec.toText;
    assert.deepEqual(convert(input), output);
  });
}

test('every byte value, alone and all together, as the format defines', () => {
  const all = Uint8Array.from({ length: 256 }, (_, v) => v);
  for (const v of all) {
    const one = Uint8Array.of(v);
    assert.deepEqual(codec.toText(one), referenceToText(one), `TXB byte ${v}`);
    assert.deepEqual(codec.toTxb(one), referenceToTxb(one), `text byte ${v}`);
  }
  assert.deepEqual(codec.toText(all), referenceToText(all));
  assert.deepEqual(codec.toTxb(all), referenceToTxb(all));
});

test('every text byte but CR, LF and 8F comes back after a round trip', () => {
  const text = Uint8Array.from({ length: 256 }, (_, v) => v).filter((v) => ![0x0a, 0x0d, 0x8f].includes(v));
  assert.deepEqual(codec.toText(codec.toTxb(text)), text);
});

test("a large input, beyond the module's first memory, converts whole", () => {
  const text = new Uint8Array(24 << 20);
  for (let i = 0; i < text.length; i++) {
    text[i] = i % 61 === 60 ? 0x0a : i % 97 === 0 ? 0x0d : 0x41 + (i % 26);
  }
  const txb = codec.toTxb(text);
  assert.ok(sameBytes(txb, referenceToTxb(text)), 'to TXB');
  assert.ok(sameBytes(codec.toText(txb), referenceToText(txb)), 'to text');
});

test('the names of every enumerator, and the packing of what a file holds, come from the libraries', async () => {
  const { txbEnums } = require('../../web/enums.js');
  const enums = txbEnums(await createTxbModule());
  // In the order of the enumerators in <txb/hog.hpp> and <txb/txb.hpp>;
  // the page's words for a status or a check are looked up by these.
  assert.deepEqual(enums.statuses, [
    'ok',
    'not_hog',
    'movie_library',
    'hog2',
    'header_cut_short',
    'size_past_end',
    'name_without_nul',
    'bad_name',
    'read_failed',
    'write_failed',
  ]);
  assert.deepEqual(enums.nameChecks, ['ok', 'empty', 'too_long', 'bad_character']);
  assert.deepEqual(enums.forms, ['empty', 'txb', 'text', 'binary']);
  assert.deepEqual(enums.encodings, ['latin-1', 'utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be']);
  assert.equal(enums.npos, 2 ** 32 - 1);
  // The mission module's table, whole, in its order.
  assert.equal(enums.findingKinds[0], 'no_name');
  assert.equal(enums.findingKinds.at(-1), 'after_end_of_file');
  assert.equal(new Set(enums.findingKinds).size, enums.findingKinds.length);
  // Every form and encoding comes back through the packing as itself.
  const utf16 = Buffer.from('\ufeffBriefing\r\n', 'utf16le');
  assert.deepEqual(codec.holds(Buffer.from(''), false), { form: 'empty', byContent: false });
  assert.deepEqual(codec.holds(Buffer.from([0, 1, 2, 0xff]), false), { form: 'binary', byContent: false });
  assert.deepEqual(codec.holds(utf16, true), { form: 'text', byContent: true, encoding: 'utf-16le' });
  assert.equal(codec.holds(Buffer.from('h\u00e9\r\n'), false).encoding, 'utf-8');
});
