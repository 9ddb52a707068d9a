// The page's archive functions over the WebAssembly module under Node,
// against archives made here byte by byte from the format's description.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { archiveOf, header } from './made_up.mjs';

const require = createRequire(import.meta.url);
const createTxbModule = require(process.env.TXB_WEB_MODULE);
const { txbArchives } = require('../../web/archive.js');
const hog = txbArchives(await createTxbModule());

test('an archive reads as its entries, and writes back as the same bytes', () => {
  const field = header('odd.txb', 0).subarray(0, 13);
  field[9] = 0x51; // left after the NUL
  const odd = Buffer.concat([Buffer.from('DHF'), field, Buffer.from([3, 0, 0, 0]), Buffer.from('abc')]);
  for (const bytes of [Buffer.from('DHF'), archiveOf([['BRIEFING.TXB', 'x\ny'], ['e', ''], ['brief.txb', 'twice']]), odd]) {
    const index = hog.read(bytes);
    assert.equal(index.status, 'ok');
    assert.equal(index.damage, null);
    const entries = index.entries.map((e) => ({ field: e.field, data: bytes.subarray(e.dataOffset, e.dataOffset + e.size) }));
    assert.deepEqual(Buffer.from(hog.write(entries)), bytes);
  }
  const index = hog.read(archiveOf([['BRIEFING.TXB', 'x\ny'], ['e', '']]));
  assert.deepEqual(
    index.entries.map(({ name, offset, size }) => ({ name, offset, size })),
    [
      { name: 'BRIEFING.TXB', offset: 3, size: 3 },
      { name: 'e', offset: 23, size: 0 },
    ]
  );
});

test('a damaged archive reads up to the damage, which says where and why', () => {
  const good = archiveOf([['one.txb', 'abc']]);
  const cases = [
    [Buffer.concat([good, Buffer.from('cut')]), 'header_cut_short', 'cut'],
    [Buffer.concat([good, header('big.txb', 99)]), 'size_past_end', 'big.txb'],
    [Buffer.concat([good, Buffer.alloc(17, 0x4e)]), 'name_without_nul', 'NNNNNNNNNNNNN'],
    [Buffer.concat([good, header('a/b', 0)]), 'bad_name', 'a/b'],
  ];
  for (const [bytes, status, name] of cases) {
    const index = hog.read(bytes);
    assert.equal(index.status, status);
    assert.equal(index.entries.length, 1);
    assert.equal(index.damage.offset, good.length);
    assert.equal(index.damage.name, name);
  }
  assert.equal(hog.read(Buffer.concat([good, header('big.txb', 99)])).damage.size, 99);
});

test('other files are told apart by their first bytes', () => {
  assert.equal(hog.read(Buffer.from('DMVL\x01\0\0\0', 'latin1')).status, 'movie_library');
  assert.equal(hog.read(Buffer.from('HOG2\x01\0\0\0', 'latin1')).status, 'hog2');
  assert.equal(hog.read(Buffer.from('hello')).status, 'not_hog');
  assert.equal(hog.read(Buffer.alloc(0)).status, 'not_hog');
  assert.ok(hog.isArchive(Buffer.from('DHF')));
  assert.ok(!hog.isArchive(Buffer.from('DH')));
  assert.ok(!hog.isArchive(Buffer.from('dhf')));
});

test('names are checked as the programs check them', () => {
  assert.equal(hog.checkName('BRIEFING.TXB'), 'ok');
  assert.equal(hog.checkName(''), 'empty');
  assert.equal(hog.checkName('thirteen.txb1'), 'too_long');
  assert.equal(hog.checkName('a:b'), 'bad_character');
  assert.equal(hog.checkName('→.txb'), 'bad_character'); // beyond a byte
  assert.ok(hog.isDosName('LEVEL01.RDL'));
  assert.ok(!hog.isDosName('my level.rdl'));
  assert.deepEqual(Buffer.from(hog.nameField('ab')), Buffer.from([0x61, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
});

test('names held more than once are counted as the programs count them', () => {
  const names = ['BRIEF.TXB', 'other', 'brief.txb', 'Brief.Txb', '\xc9.TXB', '\xe9.txb'];
  // Only ASCII letters fold: É and é are two names.
  assert.deepEqual(hog.nameCounts(names.map((n) => hog.nameField(n))), [3, 1, 3, 3, 1, 1]);
  assert.equal(hog.entryLimit, 250);
});

// The planner's table, which the C++ tests read too.
test('putting files in is planned as txbhog put plans it, case by case of edit_plan.txt', () => {
  const { readFileSync } = require('node:fs');
  const lines = readFileSync(process.env.TXB_EDIT_PLAN, 'utf8')
    .split('\n')
    .filter((l) => l !== '' && !l.startsWith('#'));
  assert.ok(lines.length > 0);
  const words = (s) => s.split(' ').filter((w) => w !== '');
  for (const line of lines) {
    const [entries, files, rows, summary] = line.split(' | ');
    const names = words(entries).flatMap((w) => (w === '-' ? [] : w.startsWith('E*') ? Array.from({ length: Number(w.slice(2)) }, (_, i) => `E${i + 1}`) : [w]));
    const fields = names.map((n) => hog.nameField(n));
    const put = words(files).map((w) => ({ name: w.slice(0, w.lastIndexOf('=')), form: w.slice(w.lastIndexOf('=') + 1) }));
    const plan = hog.plan(fields, put);
    const said = plan.rows.map((r) =>
      r.kind === 'add' ? `add:${r.entry}${r.notDos ? '!' : ''}` : r.kind === 'refused_name' ? `refused_name:${r.fault}` : `${r.kind}:${r.entry}`
    );
    assert.deepEqual(said, words(rows), line);
    const [after, past] = words(summary);
    assert.equal(plan.entriesAfter, Number(after), line);
    assert.equal(plan.pastLimit, past === 'past', line);
  }
});
