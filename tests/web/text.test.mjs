// The page's text handling (web/text.js) under Node: bytes to the text the
// text area shows and back, refused characters with their places, and the
// notes on what changes on a round trip.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const text = require('../../web/text.js');

const bytes = (...values) => Uint8Array.from(values.flat());
const ascii = (s) => [...s].map((c) => c.charCodeAt(0));

test('every byte value comes back as it was, from TXB and from a text file', () => {
  // What UNBRIEF can write: CR LF line breaks, lone CRs and lone LFs, and
  // every other value.
  const all = bytes(Array.from({ length: 256 }, (_, v) => v), 0x0d, 0x0a, 0x0d, 0x0d, 0x0a, 0x0a, 0x0d);
  const shown = text.bytesToText(all, { fromTxb: true });
  assert.deepEqual(text.textToBytes(shown).bytes, all);
  // A text file's bare LF is a line break, and comes back as CR LF.
  const file = bytes(ascii('a\nb\r\nc\rd'));
  assert.equal(text.bytesToText(file, { fromTxb: false }), 'a\nb\nc\u21e4d');
  assert.deepEqual(text.textToBytes(text.bytesToText(file, { fromTxb: false })).bytes, bytes(ascii('a\r\nb\r\nc\rd')));
});

test('what the text area shows: one character per byte, Latin-1', () => {
  const cases = [
    [bytes(0x41, 0x0d, 0x0a, 0x42), 'A\nB'],
    [bytes(0x0d), '\u21e4'],
    [bytes(0x0a), '\u21a7'],
    [bytes(0x80, 0x8f, 0x9f, 0xe9, 0xff, 0x00), '\x80\x8f\x9f\xe9\xff\x00'],
    [bytes(), ''],
  ];
  for (const [input, shown] of cases) {
    assert.equal(text.bytesToText(input, { fromTxb: true }), shown);
  }
});

test('a large text keeps every byte', () => {
  const big = new Uint8Array(3 << 20).map((_, i) => (i % 70 === 69 ? 0x0a : 0x20 + (i % 90)));
  const shown = text.bytesToText(big, { fromTxb: false });
  assert.equal(shown.length, big.length);
});

test('a character no byte can hold is refused, with its line and column', () => {
  const cases = [
    ['a→b', '→', 0x2192, 1, 2],
    ['→', '→', 0x2192, 1, 1],
    ['ab\ncd😀e', '😀', 0x1f600, 2, 3],
    ['x\n\n\u0100', '\u0100', 0x100, 3, 1],
    ['é ⇤↧ ok\n“quoted”', '“', 0x201c, 2, 1],
  ];
  for (const [input, character, codePoint, line, column] of cases) {
    assert.deepEqual(text.textToBytes(input).refused, { character, codePoint, line, column }, input);
  }
  const message = text.refusalMessage(text.textToBytes('ab\ncd😀e').refused);
  assert.match(message, /line 2, column 3/);
  assert.match(message, /😀/);
  assert.match(message, /U\+1F600/);
});

test('the placeholders may be typed, and stand for their bytes', () => {
  assert.deepEqual(text.textToBytes('a\u21e4b\u21a7c').bytes, bytes(ascii('a\rb\nc')));
});

test('what changes on a round trip is named with its place', () => {
  const changes = text.changesOnRoundTrip('ab\x8f\nx\u21e4\u21a7\né\x8f');
  const byKind = Object.fromEntries(changes.map((c) => [c.kind, c]));
  assert.deepEqual(
    [byKind['line-break'].line, byKind['line-break'].column, byKind['line-break'].count],
    [1, 3, 2]
  );
  assert.deepEqual([byKind['lone-cr'].line, byKind['lone-cr'].column], [2, 2]);
  assert.deepEqual([byKind['lone-lf'].line, byKind['lone-lf'].column], [2, 3]);
  assert.deepEqual([byKind['beyond-ascii'].line, byKind['beyond-ascii'].column, byKind['beyond-ascii'].character], [3, 1, 'é']);
  assert.match(text.changeMessage(byKind['line-break']), /^Line 1, column 3: .*line break.*\(2 in all\)/);
  assert.match(text.changeMessage(byKind['beyond-ascii']), /^Line 3, column 1: “é”, beyond ASCII, is saved as one byte/);
  assert.deepEqual(text.changesOnRoundTrip('Plain ASCII\nonly'), []);
});

test('which names are TXB files, and the names saved beside them', () => {
  for (const [name, isTxb, base] of [
    ['briefing.txb', true, 'briefing'],
    ['ENDING.TXB', true, 'ENDING'],
    ['help.Ctb', true, 'help'],
    ['notes.txt', false, 'notes'],
    ['briefing.txb.txt', false, 'briefing.txb'],
    ['README', false, 'README'],
    ['.txb', true, 'untitled'],
  ]) {
    assert.equal(text.isTxbName(name), isTxb, name);
    assert.equal(text.baseName(name), base, name);
  }
});
