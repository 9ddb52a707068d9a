// The page's text handling (web/text.js) under Node: bytes to the text the
// text area shows and back, refused characters with their places, and the
// notes on what changes on a round trip.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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
  // A text file keeps its line breaks: a lone LF in a text of CR LF shows
  // as ↧, and a text of lone LFs is saved with lone LFs.
  for (const [file, shown, lineEnds] of [
    [bytes(ascii('a\nb\r\nc\rd')), 'a\u21a7b\nc\u21e4d', 'crlf'],
    [bytes(ascii('name = M\nnum_levels = 0\n')), 'name = M\nnum_levels = 0\n', 'lf'],
    [bytes(ascii('a\rb\nc')), 'a\u21e4b\nc', 'lf'],
    [bytes(ascii('no break')), 'no break', 'crlf'],
  ]) {
    assert.equal(text.lineEndsOf(file), lineEnds);
    assert.equal(text.bytesToText(file, { fromTxb: false }), shown);
    assert.deepEqual(text.textToBytes(shown, { lineEnds }).bytes, file);
  }
  // A line break typed in a text of lone LFs is one too.
  assert.deepEqual(text.textToBytes('a\nb\nnew\n', { lineEnds: 'lf' }).bytes, bytes(ascii('a\nb\nnew\n')));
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

test('every kind of character no byte can hold is listed, with how many and where first', () => {
  assert.equal(text.textToBytes('ab\ncd😀e').refused, true);
  const found = text.refusals('a→b\ncd😀e→\t\u2014x😀\n\u00ff\u21e4\u21a7');
  assert.deepEqual(
    found.map(({ character, codePoint, count, index, line, column, stand }) => [character, codePoint, count, index, line, column, stand]),
    [
      ['→', 0x2192, 2, 1, 1, 2, '->'],
      // Columns count characters: the emoji before it is one.
      ['😀', 0x1f600, 2, 6, 2, 3, null],
      ['\u2014', 0x2014, 1, 11, 2, 7, '-'],
    ]
  );
  assert.deepEqual(text.refusals('Latin-1 only: é ÿ \u00a0 ⇤↧'), []);
  assert.equal(text.refusalEntry(found[1]), '“😀” (U+1F600): twice, first at line 2, column 3');
  assert.match(text.refusalHeading(found), /^Not saved: 3 kinds of character/);
});

test('characters that would not show are named by their code alone', () => {
  for (const [codePoint, name] of [
    [0x81, 'U+0081'],
    [0x00, 'U+0000'],
    [0xa0, 'U+00A0'],
    [0x200b, 'U+200B'],
    [0x0301, 'U+0301'],
    [0xfeff, 'U+FEFF'],
    [0x2014, '“—” (U+2014)'],
    [0xe9, '“é” (U+00E9)'],
  ]) {
    assert.equal(text.named(codePoint), name);
  }
  assert.equal(text.visible('LEVEL\x81 1.RDL\x00'), 'LEVEL[U+0081] 1.RDL[U+0000]');
  const invisible = text.changesOnRoundTrip('x\x81');
  assert.match(text.changeMessage(invisible[0]), /^Line 1, column 2: U\+0081, beyond ASCII/);
});

test('typographic characters are replaced with ASCII, and said which and how many', () => {
  const typed = 'Pilot — “go” ‘now’… €5\u00a0left–right\u200b 😀';
  const done = text.replaceTypographic(typed);
  assert.equal(done.text, `Pilot - "go" 'now'... EUR5 left-right 😀`);
  assert.deepEqual(
    done.replaced.map((r) => [r.character, r.count, r.stand]),
    [['—', 1, '-'], ['“', 1, '"'], ['”', 1, '"'], ['‘', 1, "'"], ['’', 1, "'"], ['…', 1, '...'], ['€', 1, 'EUR'],
      ['\u00a0', 1, ' '], ['–', 1, '-'], ['\u200b', 1, '']]
  );
  // Only the span from the first to the last changes: the rest stays.
  assert.deepEqual([done.from, done.to], [6, typed.indexOf('\u200b') + 1]);
  assert.equal(done.text.slice(0, done.from) + done.text.slice(done.text.length - (typed.length - done.to)), 'Pilot  😀');
  assert.match(text.replacementMessage(done.replaced), /^Replaced 10 typographic characters with ASCII: “—” \(U\+2014\) once by “-”/);
  assert.match(text.replacementMessage(done.replaced), /U\+200B once by nothing/);
  assert.deepEqual(text.replaceTypographic('plain').replaced, []);
});

test('the caret indicator and the messages count places alike', () => {
  const shown = 'ab\n😀c\n\tx';
  for (const [index, line, column] of [
    [0, 1, 1],
    [2, 1, 3],
    [3, 2, 1],
    [5, 2, 2], // after the emoji, one character
    [7, 3, 1],
    [8, 3, 2],
    [shown.length, 3, 3],
  ]) {
    assert.deepEqual(text.placeAt(shown, index), { line, column }, `index ${index}`);
  }
  const [c] = text.changesOnRoundTrip('😀\x8f');
  assert.deepEqual([c.line, c.column], [1, 2]);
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
  assert.deepEqual([byKind['beyond-ascii'].line, byKind['beyond-ascii'].column, byKind['beyond-ascii'].codePoint], [3, 1, 0xe9]);
  assert.match(text.changeMessage(byKind['line-break']), /^Line 1, column 3: .*line break.*\(2 in all\)/);
  assert.match(text.changeMessage(byKind['beyond-ascii']), /^Line 3, column 1: “é” \(U\+00E9\), beyond ASCII, is saved as one byte/);
  assert.deepEqual(text.changesOnRoundTrip('Plain ASCII\nonly'), []);
});

test('which names are TXB files, and the names files are saved under', () => {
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
  for (const [name, came, asTxb, asText] of [
    ['BRIEF2.CTB', 'txb', 'BRIEF2.CTB', 'BRIEF2.TXT'],
    ['BRIEFING.TXB', 'txb', 'BRIEFING.TXB', 'BRIEFING.TXT'],
    ['briefing.txb', 'txb', 'briefing.txb', 'briefing.txt'],
    ['notes.txt', 'text', 'notes.txb', 'notes.txt'],
    ['NOTES.TXT', 'text', 'NOTES.TXB', 'NOTES.TXT'],
    ['Mixed.Txt', 'text', 'Mixed.txb', 'Mixed.Txt'],
    ['README', 'text', 'README.TXB', 'README'],
    ['LEVEL01', 'txb', 'LEVEL01', 'LEVEL01.TXT'],
    ['end.tex', 'text', 'end.txb', 'end.tex'],
    [null, 'text', 'untitled.txb', 'untitled.txt'],
  ]) {
    assert.equal(text.savedName(name, came, 'txb'), asTxb, `${name} as TXB`);
    assert.equal(text.savedName(name, came, 'text'), asText, `${name} as text`);
  }
});

// ---- What a file holds -----------------------------------------------------------

const createTxbModule = require(process.env.TXB_WEB_MODULE);
const { txbCodec } = require('../../web/codec.js');
const { txbArchives } = require('../../web/archive.js');
const wasm = await createTxbModule();
const codec = txbCodec(wasm);
const hog = txbArchives(wasm);
const lib = { holds: codec.holds, isArchive: hog.isArchive, readText: codec.readText };

const briefingText = Buffer.from(
  '$S1\r\n$C1\r\nThe reactor of this made-up base runs hot.\r\nReach the exit within 50 seconds.\r\n$P\r\n' +
    'Pilot, the yellow key is in the storage bay to the east.\r\n',
  'latin1'
);
const briefingTxb = codec.toTxb(briefingText);
const png = Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0', 'latin1'), Buffer.from(Array.from({ length: 400 }, (_, i) => (i * 131) & 0xff))]);
const program = Buffer.concat([Buffer.from('\x7fELF\x02\x01\x01\0', 'latin1'), Buffer.alloc(300, 0), Buffer.from([0xe8, 0x12, 0x00, 0xff, 0x48, 0x89])]);
const levelData = Buffer.from(Array.from({ length: 2000 }, (_, i) => (i * 7919) % 256));

test('a file is known by what it holds, and the name breaks a tie', () => {
  const holds = (bytes, name) => text.whatFileHolds(Uint8Array.from(bytes), name, lib);
  for (const [what, bytes, name, form, more] of [
    ['TXB by its name', briefingTxb, 'briefing.txb', 'txb', {}],
    ['TXB by its name, in upper case', briefingTxb, 'BRIEF2.CTB', 'txb', {}],
    ['TXB without an extension', briefingTxb, 'briefing', 'txb', { byContent: true }],
    ['TXB named as text', briefingTxb, 'notes.txt', 'txb', { byContent: true }],
    ['text', briefingText, 'briefing.txt', 'text', { encoding: 'latin-1' }],
    ['text without an extension', briefingText, 'README', 'text', { encoding: 'latin-1' }],
    ['text named as TXB', briefingText, 'BRIEFING.TXB', 'text', { byContent: true, encoding: 'latin-1' }],
    ['a PNG named as TXB', png, 'picture.txb', 'binary', { looksLike: 'a PNG image' }],
    ['a PNG', png, 'picture.png', 'binary', { looksLike: 'a PNG image' }],
    ['a program', program, 'tool', 'binary', { looksLike: 'a program' }],
    ['level data', levelData, 'level01.rdl', 'binary', { looksLike: null }],
    ['an empty file', [], 'empty.txb', 'empty', {}],
    ['one line of text with no line break', Buffer.from('Reach the exit'), 'title.txt', 'text', { encoding: 'latin-1' }],
    ['one line of text named as TXB', Buffer.from('Reach the exit'), 'title.txb', 'text', { byContent: true, encoding: 'latin-1' }],
    ['a TXB of two bytes', codec.toTxb(Buffer.from('Hi')), 'hi.txb', 'txb', {}],
    ['a TXB of two bytes, without its name', codec.toTxb(Buffer.from('Hi')), 'hi', 'txb', { byContent: true }],
    // Raw, these TXB bytes are printable ASCII too: the name decides.
    ['a TXB whose bytes are ASCII', codec.toTxb(Buffer.from('bcfgjk')), 'short.txb', 'txb', {}],
    ['UTF-8 text', Buffer.from('Café au lait\r\n', 'utf8'), 'menu.txt', 'text', { encoding: 'utf-8' }],
    ['UTF-8 text named as TXB', Buffer.from('Café au lait, über alles\r\n', 'utf8'), 'menu.txb', 'text', { byContent: true, encoding: 'utf-8' }],
    ['UTF-8 with a byte-order mark', Buffer.from('\ufeff$S1\r\n', 'utf8'), 'b.txt', 'text', { encoding: 'utf-8-bom' }],
    ['UTF-16 little-endian', Buffer.from('\ufeffHi there\r\n', 'utf16le'), 'b.txt', 'text', { encoding: 'utf-16le' }],
    ['UTF-16 big-endian', Buffer.from('\ufeffHi', 'utf16le').swap16(), 'b.txt', 'text', { encoding: 'utf-16be' }],
    ['Latin-1 text', Buffer.from('Le réacteur a été détruit.\r\n', 'latin1'), 'fr.txt', 'text', { encoding: 'latin-1' }],
    ['an archive named as text', Buffer.from('DHFa.txt\0'), 'notes.txt', 'archive', {}],
  ]) {
    assert.deepEqual(holds(bytes, name), { form, byContent: false, ...more }, what);
  }
});

test('without the module only the name tells TXB', () => {
  assert.equal(text.whatFileHolds(briefingTxb, 'briefing.txb', null).form, 'txb');
  assert.equal(text.whatFileHolds(briefingText, 'notes.txt', null).form, 'text');
});

test('UTF-8 and UTF-16 text reads as its characters, without the byte-order mark', () => {
  for (const [bytes, encoding, shown] of [
    [Buffer.from('Café\r\nx\ry\n', 'utf8'), 'utf-8', 'Café\nx\u21e4y\u21a7'],
    [Buffer.from('Café\nx\ry\n', 'utf8'), 'utf-8', 'Café\nx\u21e4y\n'],
    [Buffer.from('\ufeff$S1 Café\r\n', 'utf8'), 'utf-8-bom', '$S1 Café\n'],
    [Buffer.from('\ufeffÀ→\r\n', 'utf16le'), 'utf-16le', 'À→\n'],
    [Buffer.from('\ufeffÀ', 'utf16le').swap16(), 'utf-16be', 'À'],
  ]) {
    assert.equal(text.bytesToText(bytes, { encoding }), shown, encoding);
  }
  // Saved, its characters are one byte each.
  assert.deepEqual([...text.textToBytes('Café').bytes], [0x43, 0x61, 0x66, 0xe9]);
});

// The table the library's own tests read (tests/text_rule.txt): the page
// reads each text as the programs do, and refuses the same characters, at
// the same places.
const ruleHex = (words) => Uint8Array.from(words.trim().split(/\s+/).filter((w) => w !== '-').map((w) => parseInt(w, 16)));
const RULE_ENCODINGS = { latin1: 'latin-1', utf8: 'utf-8', utf8_bom: 'utf-8-bom', utf16le: 'utf-16le', utf16be: 'utf-16be' };
const rules = readFileSync(process.env.TXB_TEXT_RULE, 'utf8')
  .split('\n')
  .map((line) => line.match(/^(\S+) : (.*) -> (\S+) : (.*) : (.*)$/))
  .filter(Boolean)
  .map(([, name, input, encoding, output, refused]) => ({
    name,
    input: ruleHex(input),
    encoding: RULE_ENCODINGS[encoding],
    output: ruleHex(output),
    refused: refused.trim() === '-' ? [] : refused.trim().split(/\s+/),
  }));

test('a text is read as the programs read it, by the table they are tested with', () => {
  assert.ok(rules.length > 0, 'no rows read');
  for (const rule of rules) {
    const read = codec.readText(rule.input);
    assert.equal(read.encoding, rule.encoding, rule.name);
    assert.deepEqual(read.bytes === null ? null : [...read.bytes], rule.refused.length > 0 ? null : [...rule.output], rule.name);
    // What the page shows of it refuses what the programs refuse.
    const shown = text.refusals(text.bytesToText(rule.input, { encoding: rule.encoding }));
    assert.deepEqual(
      shown.map((r) => `${r.codePoint.toString(16)}x${r.count}@${r.line}:${r.column}`),
      rule.refused,
      rule.name
    );
  }
});
