// The page in Chromium, loaded from file:// with every outside request
// blocked: files opened through the file input, by a drop and from the
// keyboard; the downloads compared byte for byte with what UNBRIEF and
// ENBRIEF (TXB_UNBRIEF, TXB_ENBRIEF) make of the same input; unsaved work
// and Ctrl+S; files told by what they hold, and text encodings; refused
// characters, finding them and replacing them; the keyboard; the names
// saved; axe-core, light and dark, and a phone's screen; a large file, and
// a browser without WebAssembly.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { browserSession, checkEveryLook, openByDrop, openWithInput, opened, same, save } from './browser.mjs';

const work = mkdtempSync(join(tmpdir(), 'txbtools-page-'));
// What every page asked for outside itself, and its script errors: checked
// at the end.
const { freshPage, watched } = browserSession();
after(() => rmSync(work, { recursive: true, force: true }));

// ---- The programs' own output ----------------------------------------------

let runs = 0;
function program(path, input) {
  const from = join(work, `in-${++runs}`);
  const to = join(work, `out-${runs}`);
  writeFileSync(from, input);
  execFileSync(path, [from, to]);
  return readFileSync(to);
}
const unbrief = (txb) => program(process.env.TXB_UNBRIEF, txb);
const enbrief = (text) => program(process.env.TXB_ENBRIEF, text);

const crlf = (bytes) => Buffer.from(Buffer.from(bytes).toString('latin1').replace(/\r?\n/g, '\r\n'), 'latin1');

// ---- Cases -----------------------------------------------------------------

const everyByte = Uint8Array.from({ length: 256 }, (_, v) => v);
const briefing = readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'briefing.txb'));
// Every TXB byte value, and the pairs that decode to CR and LF side by side.
const everyTxbByte = Buffer.concat([everyByte, Buffer.from([0xaa, 0x0a, 0x6b, 0x6b, 0xaa, 0x6b, 0xaa, 0xaa])]);
// Every text byte value, with CR LF, bare LF and lone CR line ends.
const everyTextByte = Buffer.concat([everyByte, Buffer.from('\r\nbare\nlone\rend', 'latin1')]);

// Each with the names "Save as text" and "Save as TXB" give it; `refused`:
// the page takes it for binary data, and opens it once asked to.
const openings = [
  { what: 'the bundled briefing, through the file input', file: 'briefing.txb', bytes: briefing, open: openWithInput, txb: true, asText: 'briefing.txt', asTxb: 'briefing.txb' },
  { what: 'every TXB byte value, dropped on the page', file: 'ALL.TXB', bytes: everyTxbByte, open: openByDrop, txb: true, asText: 'ALL.TXT', asTxb: 'ALL.TXB', refused: true },
  { what: 'a .ctb help file, dropped on the page', file: 'BRIEF2.CTB', bytes: briefing.subarray(0, 300), open: openByDrop, txb: true, asText: 'BRIEF2.TXT', asTxb: 'BRIEF2.CTB' },
  { what: 'every text byte value, through the file input', file: 'all bytes.txt', bytes: everyTextByte, open: openWithInput, txb: false, asText: 'all bytes.txt', asTxb: 'all bytes.txb', refused: true },
  { what: 'an empty text file', file: 'empty.txt', bytes: Buffer.alloc(0), open: openWithInput, txb: false, asText: 'empty.txt', asTxb: 'empty.txb' },
];

describe('opened and saved unedited, the page writes what the programs write, under the name opened', () => {
  for (const { what, file, bytes, open, txb, asText, asTxb, refused } of openings) {
    test(what, async () => {
      const { context, page } = await freshPage();
      await open(page, file, bytes);
      if (refused) {
        await page.getByRole('button', { name: 'Open anyway' }).click();
      }
      await opened(page, file);
      const text = await save(page, 'Save as text');
      const asTxbFile = await save(page, 'Save as TXB');
      assert.deepEqual([text.name, asTxbFile.name], [asText, asTxb]);
      if (txb) {
        same(text.bytes, unbrief(bytes), 'Save as text against UNBRIEF');
        same(asTxbFile.bytes, enbrief(unbrief(bytes)), 'Save as TXB against ENBRIEF of that');
      } else {
        same(asTxbFile.bytes, enbrief(bytes), 'Save as TXB against ENBRIEF');
        same(text.bytes, bytes, 'Save as text, every line break as it was read');
      }
      await context.close();
    });
  }

  test('lone CRs and LFs from TXB show as ⇤ and ↧, and are named', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'marks.txb', Buffer.from([0xb1, 0xaa, 0x71, 0x0a, 0x31, 0x6b]));
    await page.getByRole('button', { name: 'Open anyway' }).click();
    await opened(page, 'marks.txb');
    assert.equal(await page.locator('#text').inputValue(), 'a\u21e4b\nc\u21a7');
    const status = await page.locator('#status').textContent();
    assert.match(status, /Line 1, column 2: ⇤/);
    assert.match(status, /Line 2, column 2: ↧/);
    await context.close();
  });
});

describe('an edited text', () => {
  test('is saved as shown, with CR LF line ends, and as ENBRIEF encodes it', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'briefing.txb', briefing);
    await opened(page, 'briefing.txb');
    await page.locator('#text').focus();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('$P An added line, typed.');
    const asText = await save(page, 'Save as text');
    const asTxb = await save(page, 'Save as TXB');
    same(asText.bytes, Buffer.concat([unbrief(briefing), Buffer.from('\r\n$P An added line, typed.')]), 'text');
    same(asTxb.bytes, enbrief(asText.bytes), 'TXB');
    await context.close();
  });

  test('holding byte 8F is saved, with a notice of where it becomes a line break', async () => {
    const { context, page } = await freshPage();
    const naive = Buffer.from('NA\xc3\x8fVE\r\n', 'latin1'); // "NAÏVE" in UTF-8, but for its last byte
    await openWithInput(page, 'name.txt', Buffer.concat([naive, Buffer.from('a\xe9\r\n', 'latin1')]));
    await opened(page, 'name.txt');
    const status = page.locator('#status');
    assert.match(await status.textContent(), /Line 1, column 4: .*line break/);
    assert.match(await status.textContent(), /Line 1, column 3: “Ã” \(U\+00C3\).*beyond ASCII/);
    const asTxb = await save(page, 'Save as TXB');
    same(asTxb.bytes, enbrief(Buffer.concat([naive, Buffer.from('a\xe9\r\n', 'latin1')])), 'TXB');
    assert.match(await status.textContent(), /line break/);
    await context.close();
  });
});

// ---- Unsaved work --------------------------------------------------------------

const title = (page) => page.evaluate(() => document.title);
const mark = (page) => page.locator('#unsaved');

describe('unsaved work', () => {
  test('is marked in the title and beside the name until saved, and the save is told', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'BRIEFING.TXB', briefing);
    await opened(page, 'BRIEFING.TXB');
    assert.equal(await title(page), 'BRIEFING.TXB — TXB converter');
    assert.ok(await mark(page).isHidden());
    await page.locator('#text').press('End');
    await page.keyboard.type('!');
    assert.equal(await title(page), '*BRIEFING.TXB — TXB converter');
    assert.ok(await mark(page).isVisible());
    const saved = await save(page, 'Save as TXB');
    assert.equal(saved.name, 'BRIEFING.TXB');
    assert.ok(await mark(page).isHidden());
    assert.equal(await title(page), 'BRIEFING.TXB — TXB converter');
    assert.match(await page.locator('#save-note').textContent(), new RegExp(`Offered BRIEFING\\.TXB for download \\(${saved.bytes.length.toLocaleString('en')} bytes\\)`));
    await context.close();
  });

  test('opening or dropping another file asks first, and Cancel keeps editing', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'one.txt', Buffer.from('One\r\n'));
    await opened(page, 'one.txt');
    await page.locator('#text').fill('One, edited\n');
    for (const open of [openWithInput, openByDrop]) {
      const asked = new Promise((done) =>
        page.once('dialog', async (dialog) => {
          await dialog.dismiss();
          done(dialog.message());
        })
      );
      await open(page, 'two.txt', Buffer.from('Two'));
      assert.match(await asked, /unsaved changes.*Open two\.txt and lose them\?/);
      // What a dismissed question leaves: the edit, and the first name.
      await page.locator('#file-name').filter({ hasText: 'one.txt' }).waitFor();
      assert.equal(await page.locator('#text').inputValue(), 'One, edited\n');
    }
    page.once('dialog', (dialog) => dialog.accept());
    await openByDrop(page, 'two.txt', Buffer.from('Two'));
    await opened(page, 'two.txt');
    assert.equal(await page.locator('#text').inputValue(), 'Two');
    assert.equal(await page.locator('#file-name').textContent(), 'two.txt');
    await context.close();
  });

  test('closing the tab asks first, and only then', async () => {
    const { context, page } = await freshPage();
    // The browser asks only on a page the user has done something in.
    await page.locator('#text').click();
    await page.keyboard.type('A new text');
    const [dialog] = await Promise.all([page.waitForEvent('dialog'), page.close({ runBeforeUnload: true })]);
    assert.equal(dialog.type(), 'beforeunload');
    await dialog.dismiss();
    assert.ok(!page.isClosed());
    await save(page, 'Save as text');
    await Promise.all([page.waitForEvent('close'), page.close({ runBeforeUnload: true })]);
    await context.close();
  });

  test('Ctrl+S saves in the form the file came in', async () => {
    for (const [file, bytes, expected] of [
      ['BRIEF2.CTB', briefing, enbrief(unbrief(briefing))],
      ['notes.txt', Buffer.from('Notes\r\n'), Buffer.from('Notes\r\n')],
      ['new text', null, Buffer.from('Typed')],
    ]) {
      const { context, page } = await freshPage();
      if (bytes) {
        await openWithInput(page, file, bytes);
        await opened(page, file);
      } else {
        await page.locator('#text').fill('Typed');
      }
      await page.locator('#text').focus();
      const saved = await save(page, null, 'Control+s');
      assert.equal(saved.name, bytes ? file : 'untitled.txt');
      same(saved.bytes, expected, file);
      assert.ok(await mark(page).isHidden(), file);
      await context.close();
    }
  });
});

// ---- Opening by what a file holds ---------------------------------------------------

const png = Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0', 'latin1'), Buffer.from(Array.from({ length: 400 }, (_, i) => (i * 131) & 0xff))]);
const typedText = Buffer.from('$S1\r\nA made-up briefing, in plain text.\r\n');

describe('a file is opened as what it holds', () => {
  const cases = [
    { what: 'TXB without an extension is decoded, and says so', file: 'BRIEFING', bytes: briefing, shown: unbrief(briefing), note: /BRIEFING holds TXB, not plain text/, txb: true },
    { what: 'TXB named as text is decoded, and says so', file: 'notes.txt', bytes: briefing, shown: unbrief(briefing), note: /notes\.txt holds TXB/, txb: true },
    { what: 'plain text named as TXB is shown as it is, and says so', file: 'plain.txb', bytes: typedText, shown: typedText, note: /named as a TXB file but holds plain text/, txb: false },
    { what: 'an empty file says so', file: 'empty.txb', bytes: Buffer.alloc(0), shown: Buffer.alloc(0), note: /empty\.txb is empty/, txb: true },
    { what: 'one line with no line break is text', file: 'title.txt', bytes: Buffer.from('Reach the exit'), shown: Buffer.from('Reach the exit'), note: null, txb: false },
    { what: 'a TXB of a few bytes is decoded', file: 'hi.txb', bytes: Buffer.from([0xfb, 0xb3]), shown: Buffer.from('Hi'), note: null, txb: true },
  ];
  for (const { what, file, bytes, shown, note, txb } of cases) {
    test(what, async () => {
      const { context, page } = await freshPage();
      await openWithInput(page, file, bytes);
      await opened(page, file);
      assert.equal(await page.locator('#text').inputValue(), shown.toString('latin1').replace(/\r\n/g, '\n'));
      const status = await page.locator('#status').textContent();
      if (note) {
        assert.match(status, note);
      } else {
        assert.doesNotMatch(status, /holds|named as/);
      }
      // Saved in the form it came in, it is what it was: nothing is encoded twice.
      const saved = await save(page, null, 'Control+s');
      same(saved.bytes, txb ? enbrief(unbrief(bytes)) : crlf(bytes), what);
      await context.close();
    });
  }

  test('TXB named as text opens as plain text when asked', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'notes.txt', briefing);
    await opened(page, 'notes.txt');
    await page.getByRole('button', { name: 'Open as plain text instead' }).click();
    await page.getByRole('status').filter({ hasNotText: 'holds TXB' }).waitFor();
    same((await save(page, 'Save as text')).bytes, briefing, 'raw, every line break as it was read');
    await context.close();
  });

  test('binary data is refused, naming the file and what it looks like, and opens anyway when asked', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'picture.txb', png);
    const alert = page.getByRole('alert');
    await alert.filter({ hasText: 'picture.txb was not opened' }).waitFor();
    assert.match(await alert.textContent(), /neither text nor TXB \(it looks like a PNG image\)/);
    assert.equal(await page.locator('#text').inputValue(), '');
    await page.getByRole('button', { name: 'Open anyway' }).click();
    await opened(page, 'picture.txb');
    same((await save(page, 'Save as text')).bytes, unbrief(png), 'decoded as named');
    await context.close();
  });
});

describe('text encodings', () => {
  for (const { what, bytes, shown, note } of [
    { what: 'UTF-8 is read as UTF-8', bytes: Buffer.from('Café à la carte\r\n', 'utf8'), shown: 'Café à la carte\n', note: /read as UTF-8\. .*Latin-1/ },
    { what: 'a UTF-8 byte-order mark is dropped', bytes: Buffer.from('\ufeff$S1 ok\r\n', 'utf8'), shown: '$S1 ok\n', note: /byte-order mark is dropped/ },
    { what: 'UTF-16 is read as UTF-16', bytes: Buffer.from('\ufeff$S1 Café\r\n', 'utf16le'), shown: '$S1 Café\n', note: /UTF-16 \(little-endian\)/ },
    { what: 'text that is not UTF-8 is one byte per character', bytes: Buffer.from('Caf\xe9\r\n', 'latin1'), shown: 'Café\n', note: null },
  ]) {
    test(what, async () => {
      const { context, page } = await freshPage();
      await openWithInput(page, 'menu.txt', bytes);
      await opened(page, 'menu.txt');
      assert.equal(await page.locator('#text').inputValue(), shown);
      const status = await page.locator('#status').textContent();
      if (note) {
        assert.match(status, note);
      } else {
        assert.doesNotMatch(status, /read as/);
      }
      // Saved one byte per character, as ENBRIEF encodes that.
      const latin1 = Buffer.from(shown.replace(/\n/g, '\r\n'), 'latin1');
      same((await save(page, 'Save as text')).bytes, latin1, 'text');
      same((await save(page, 'Save as TXB')).bytes, enbrief(latin1), 'TXB');
      await context.close();
    });
  }
});

// ---- Characters no byte can hold -------------------------------------------------------

describe('characters no byte can hold', () => {
  // Far down a long text, and far along its line, so that finding one scrolls.
  const filler = Array.from({ length: 300 }, (_, i) => `Line ${i + 1} of a made-up briefing.`).join('\n');
  const pasted = `${filler}\n${' '.repeat(150)}Pasted — “quoted” it’s… €5 and 😀, then — again`;

  test('are listed, every kind with its code, count and first place, and not saved', async () => {
    const { context, page } = await freshPage();
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.locator('#text').fill(pasted);
    for (const button of ['Save as TXB', 'Save as text']) {
      await page.getByRole('button', { name: button }).click();
      const alert = page.getByRole('alert');
      await alert.filter({ hasText: 'Not saved' }).waitFor();
      const entries = await alert.locator('li').allTextContents();
      assert.deepEqual(entries, [
        '“—” (U+2014): twice, first at line 301, column 158',
        '““” (U+201C): once, first at line 301, column 160',
        '“”” (U+201D): once, first at line 301, column 167',
        '“’” (U+2019): once, first at line 301, column 171',
        '“…” (U+2026): once, first at line 301, column 173',
        '“€” (U+20AC): once, first at line 301, column 175',
        '“😀” (U+1F600): once, first at line 301, column 182',
      ]);
    }
    assert.equal(downloads, 0);
    assert.equal(await page.locator('#text').inputValue(), pasted);
    await context.close();
  });

  test('each is found from the list, by mouse or keyboard: selected, in view, its place shown', async () => {
    const { context, page } = await freshPage();
    await page.locator('#text').fill(pasted);
    await page.getByRole('button', { name: 'Save as TXB' }).click();
    const selection = () =>
      page.evaluate(() => {
        const t = document.getElementById('text');
        return { selected: t.value.slice(t.selectionStart, t.selectionEnd), at: t.selectionStart, top: t.scrollTop, left: t.scrollLeft };
      });
    await page.getByRole('button', { name: /^“😀”/ }).click();
    let now = await selection();
    assert.equal(now.selected, '😀');
    assert.equal(now.at, pasted.indexOf('😀'));
    assert.ok(now.top > 0 && now.left > 0, `scrolled to ${now.top}, ${now.left}`);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'text');
    await page.locator('#caret').filter({ hasText: 'Line 301, column 182 (1 selected)' }).waitFor();
    // By keyboard, and again for the next of the same kind.
    const dash = page.getByRole('button', { name: /^“—”/ });
    await dash.focus();
    await page.keyboard.press('Enter');
    assert.equal((await selection()).at, pasted.indexOf('—'));
    await dash.focus();
    await page.keyboard.press('Enter');
    assert.equal((await selection()).at, pasted.lastIndexOf('—'));
    // The selection is visible in the text area's box.
    const inView = await page.evaluate(() => {
      const t = document.getElementById('text');
      const line = parseFloat(getComputedStyle(t).lineHeight);
      const row = t.value.slice(0, t.selectionStart).split('\n').length - 1;
      return row * line >= t.scrollTop && (row + 1) * line <= t.scrollTop + t.clientHeight;
    });
    assert.ok(inView);
    await context.close();
  });

  test('typographic ones are replaced with ASCII in one step, said, saved, and undone by Ctrl+Z', async () => {
    const { context, page } = await freshPage();
    await page.locator('#text').fill(pasted);
    await page.getByRole('button', { name: 'Save as TXB' }).click();
    await page.getByRole('button', { name: 'Replace typographic characters with ASCII' }).click();
    const replaced = `${filler}\n${' '.repeat(150)}Pasted - "quoted" it's... EUR5 and 😀, then - again`;
    assert.equal(await page.locator('#text').inputValue(), replaced);
    assert.match(await page.locator('#status').textContent(), /Replaced 7 typographic characters with ASCII: “—” \(U\+2014\) twice by “-”/);
    // What is left is listed still.
    assert.deepEqual(await page.getByRole('alert').locator('li').allTextContents(), ['“😀” (U+1F600): once, first at line 301, column 186']);
    await page.locator('#text').press('Control+z');
    assert.equal(await page.locator('#text').inputValue(), pasted);
    await page.locator('#text').press('Control+Shift+z');
    assert.equal(await page.locator('#text').inputValue(), replaced);
    // Without the emoji it saves at the first press.
    await page.locator('#text').fill(`Pasted — “quoted” it’s… €5`);
    await page.getByRole('button', { name: 'Save as TXB' }).click();
    await page.getByRole('button', { name: 'Replace typographic characters with ASCII' }).click();
    same((await save(page, 'Save as TXB')).bytes, enbrief(Buffer.from(`Pasted - "quoted" it's... EUR5`)), 'saved');
    await context.close();
  });
});

// ---- The keyboard -----------------------------------------------------------------------

test('every action works from the keyboard; Tab types a tab, Escape then Tab moves on', async () => {
  const { context, page } = await freshPage();
  const focused = () => page.evaluate(() => document.activeElement.id);
  // Waited for before the first key: Playwright takes over the browser's
  // chooser only once the browser has heard it wants to, and on a slow
  // first run a Space pressed at once can beat that.
  const choosing = page.waitForEvent('filechooser');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'open');
  await page.keyboard.press('Space');
  const chooser = await choosing;
  await chooser.setFiles({ name: 'briefing.txb', mimeType: 'application/octet-stream', buffer: briefing });
  await opened(page, 'briefing.txb');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'save-txb');
  same((await save(page, null, 'Enter')).bytes, enbrief(unbrief(briefing)), 'Save as TXB by Enter');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'save-text');
  same((await save(page, null, 'Space')).bytes, unbrief(briefing), 'Save as text by Space');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'new-archive');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'text');
  await page.keyboard.press('Tab');
  await page.keyboard.type('x');
  assert.equal(await focused(), 'text');
  assert.equal((await page.locator('#text').inputValue()).slice(0, 2), '\tx');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  assert.notEqual(await focused(), 'text');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'text');
  // Back in the text, Tab types a tab again.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'text');
  await context.close();
});

// ---- Names --------------------------------------------------------------------------------

test('the same file chosen again is opened again', async () => {
  const { context, page } = await freshPage();
  const file = { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('Notes') };
  await page.getByLabel(/^Open/).setInputFiles(file);
  await opened(page, 'notes.txt');
  // A file input fires no change for the file it holds already: it is emptied.
  assert.equal(await page.locator('#open').inputValue(), '');
  await page.locator('#text').fill('Edited');
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByLabel(/^Open/).setInputFiles(file);
  await page.locator('#unsaved').waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#text').inputValue(), 'Notes');
  await context.close();
});

test('of several files dropped, the first is opened and the others named as not', async () => {
  const { context, page } = await freshPage();
  const transfer = await page.evaluateHandle(() => {
    const t = new DataTransfer();
    t.items.add(new File(['First'], 'first.txt'));
    t.items.add(new File(['Second'], 'second.txt'));
    t.items.add(new File(['Third'], 'third.txt'));
    return t;
  });
  await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
  await opened(page, 'first.txt');
  assert.match(await page.locator('#status').textContent(), /3 files were dropped: first\.txt is open, the other 2 were not opened/);
  // The dropped file is named where a chosen one is.
  assert.equal(await page.locator('#file-name').textContent(), 'first.txt');
  await context.close();
});

test('an error no one foresaw is said with what the page was doing, not lost to the console', async () => {
  const { context, page } = await freshPage();
  await page.evaluate(() => {
    globalThis.txbFiles.dropped = async () => {
      throw new TypeError('no files here');
    };
  });
  const transfer = await page.evaluateHandle(() => {
    const t = new DataTransfer();
    t.items.add(new File(['First'], 'first.txt'));
    return t;
  });
  await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
  await page.getByRole('alert').filter({ hasText: 'Something went wrong while opening the files dropped: no files here' }).waitFor();
  await context.close();
});

// ---- Layout, and the page's limits --------------------------------------------------------

describe('in every state, light and dark, axe-core finds nothing and nothing runs off a 360 px screen', () => {
  const states = {
    empty: async () => {},
    'with a briefing open': async (page) => {
      await openWithInput(page, 'briefing.txb', briefing);
      await opened(page, 'briefing.txb');
    },
    'with refused characters': async (page) => {
      await page.locator('#text').fill('→ — 😀 '.repeat(100));
      await page.getByRole('button', { name: 'Save as TXB' }).click();
      await page.getByRole('alert').filter({ hasText: 'Not saved' }).waitFor();
    },
    'with notices and a choice': async (page) => {
      await openWithInput(page, 'notes.txt', briefing);
      await opened(page, 'notes.txt');
    },
  };
  for (const [state, reach] of Object.entries(states)) {
    test(state, () => checkEveryLook(freshPage, reach));
  }
});

// The contrast of two colours as WCAG defines it.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

test('the text area’s border stands out 3:1 from the page, light and dark', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const { context, page } = await freshPage();
    await page.emulateMedia({ colorScheme });
    const [border, paper] = await page.evaluate(() => [
      getComputedStyle(document.getElementById('text')).borderTopColor,
      getComputedStyle(document.body).backgroundColor,
    ]);
    assert.ok(contrast(border, paper) >= 3, `${colorScheme}: ${border} on ${paper} is ${contrast(border, paper).toFixed(2)}:1`);
    await context.close();
  }
});

test('on a phone, Open and the saves stay on screen however far the page scrolls', async () => {
  const { context, page } = await freshPage({ width: 360, height: 740 });
  await openWithInput(page, 'briefing.txb', briefing);
  await opened(page, 'briefing.txb');
  for (const scrolled of [0, 1e6]) {
    await page.evaluate((y) => window.scrollTo(0, y), scrolled);
    for (const control of [page.locator('label[for=open]'), page.locator('#save-txb'), page.locator('#save-text')]) {
      const box = await control.boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= 740 && box.x + box.width <= 360, `scrolled to ${scrolled}: ${JSON.stringify(box)}`);
    }
  }
  // The text scrolls in its own box.
  const [scrollHeight, clientHeight] = await page.locator('#text').evaluate((t) => [t.scrollHeight, t.clientHeight]);
  assert.ok(scrollHeight > clientHeight && clientHeight < 740);
  await context.close();
});

test('a large file is said to be large before it is laid out', async () => {
  const { context, page } = await freshPage();
  await page.evaluate(() => {
    globalThis.said = [];
    new MutationObserver(() => globalThis.said.push(document.getElementById('status').textContent)).observe(
      document.getElementById('status'),
      { childList: true, subtree: true }
    );
  });
  const big = Buffer.alloc((1 << 20) + 1, 'A made-up line of a large text.\r\n');
  await openWithInput(page, 'big.txt', big);
  await opened(page, 'big.txt');
  const said = await page.evaluate(() => globalThis.said);
  assert.match(said[0], /big\.txt is large \(1\.0 MiB\): opening it takes a few seconds/);
  await context.close();
});

test('without WebAssembly the page says so, refuses TXB aloud, and still edits text', async () => {
  const { context, page } = await freshPage(undefined, { withoutWebAssembly: true });
  const alert = page.getByRole('alert');
  await alert.filter({ hasText: 'WebAssembly module did not start' }).waitFor();
  await openWithInput(page, 'briefing.txb', briefing);
  await alert.filter({ hasText: 'briefing.txb is a TXB file, which can’t be decoded here' }).waitFor();
  await openWithInput(page, 'notes.txt', Buffer.from('Notes\r\n'));
  await opened(page, 'notes.txt');
  same((await save(page, 'Save as text')).bytes, Buffer.from('Notes\r\n'), 'text');
  await page.getByRole('button', { name: 'Save as TXB' }).click();
  await alert.filter({ hasText: 'Not saved as TXB' }).waitFor();
  await context.close();
});

test('the page asked for nothing outside itself and ran without errors', () => {
  assert.ok(watched.length > 0);
  assert.deepEqual(watched.flatMap((w) => w.outside), []);
  assert.deepEqual(watched.flatMap((w) => w.errors), []);
});
