// The page in Chromium, loaded from file:// with every outside request
// blocked: files opened through the file input, by a drop and from the
// keyboard; the downloads compared byte for byte with what UNBRIEF and
// ENBRIEF (TXB_UNBRIEF, TXB_ENBRIEF) make of the same input; an edit, a
// refused character, a notice; axe-core and a 360 px screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { axeSource, browserSession, openByDrop, openWithInput, opened, same, save } from './browser.mjs';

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

const openings = [
  { what: 'the bundled briefing, through the file input', file: 'briefing.txb', bytes: briefing, open: openWithInput },
  { what: 'every TXB byte value, dropped on the page', file: 'ALL.TXB', bytes: everyTxbByte, open: openByDrop },
  { what: 'a .ctb help file, dropped on the page', file: 'help.ctb', bytes: briefing.subarray(0, 300), open: openByDrop },
  { what: 'every text byte value, through the file input', file: 'all bytes.txt', bytes: everyTextByte, open: openWithInput },
  { what: 'an empty text file', file: 'empty.txt', bytes: Buffer.alloc(0), open: openWithInput },
];

describe('opened and saved unedited, the page writes what the programs write', () => {
  for (const { what, file, bytes, open } of openings) {
    test(what, async () => {
      const { context, page } = await freshPage();
      await open(page, file, bytes);
      await opened(page, file);
      const base = file.replace(/\.[^.]*$/, '');
      const asText = await save(page, 'Save as text');
      const asTxb = await save(page, 'Save as TXB');
      assert.equal(asText.name, `${base}.txt`);
      assert.equal(asTxb.name, `${base}.txb`);
      if (/\.(txb|ctb)$/i.test(file)) {
        same(asText.bytes, unbrief(bytes), 'Save as text against UNBRIEF');
        same(asTxb.bytes, enbrief(unbrief(bytes)), 'Save as TXB against ENBRIEF of that');
      } else {
        same(asTxb.bytes, enbrief(bytes), 'Save as TXB against ENBRIEF');
        same(asText.bytes, crlf(bytes), 'Save as text, with CR LF line ends');
      }
      await context.close();
    });
  }

  test('lone CRs and LFs from TXB show as ⇤ and ↧, and are named', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'marks.txb', Buffer.from([0xb1, 0xaa, 0x71, 0x0a, 0x31, 0x6b]));
    await opened(page, 'marks.txb');
    assert.equal(await page.locator('#text').inputValue(), 'a\u21e4b\nc\u21a7');
    const status = await page.getByRole('status').textContent();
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

  test('holding a character no byte can hold is not saved, and says where', async () => {
    const { context, page } = await freshPage();
    let downloads = 0;
    page.on('download', () => downloads++);
    const typed = 'Line one\nAn arrow → and 😀';
    await page.locator('#text').fill(typed);
    for (const button of ['Save as TXB', 'Save as text']) {
      await page.getByRole('button', { name: button }).click();
      const alert = page.getByRole('alert');
      await alert.filter({ hasText: 'Not saved' }).waitFor();
      assert.match(await alert.textContent(), /line 2, column 10 holds “→” \(U\+2192\)/);
    }
    assert.equal(downloads, 0);
    assert.equal(await page.locator('#text').inputValue(), typed);
    await context.close();
  });

  test('holding byte 8F is saved, with a notice of where it becomes a line break', async () => {
    const { context, page } = await freshPage();
    const naive = Buffer.from('NA\xc3\x8fVE\r\n', 'latin1'); // "NAÏVE" in UTF-8
    await openWithInput(page, 'name.txt', naive);
    await opened(page, 'name.txt');
    const status = page.getByRole('status');
    assert.match(await status.textContent(), /Line 1, column 4: .*line break/);
    assert.match(await status.textContent(), /Line 1, column 3: “Ã”.*beyond ASCII/);
    const asTxb = await save(page, 'Save as TXB');
    same(asTxb.bytes, enbrief(naive), 'TXB');
    assert.match(await status.textContent(), /line break/);
    await context.close();
  });
});

test('every action works from the keyboard', async () => {
  const { context, page } = await freshPage();
  const focused = () => page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'open');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Space')]);
  await chooser.setFiles({ name: 'briefing.txb', mimeType: 'application/octet-stream', buffer: briefing });
  await opened(page, 'briefing.txb');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'text');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'save-txb');
  same((await save(page, null, 'Enter')).bytes, enbrief(unbrief(briefing)), 'Save as TXB by Enter');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'save-text');
  same((await save(page, null, 'Space')).bytes, unbrief(briefing), 'Save as text by Space');
  await context.close();
});

describe('in every state, axe-core finds nothing and nothing runs off a 360 px screen', () => {
  const states = {
    empty: async () => {},
    'with a briefing open': async (page) => {
      await openWithInput(page, 'briefing.txb', briefing);
      await opened(page, 'briefing.txb');
    },
    'with a refused character': async (page) => {
      await page.locator('#text').fill('→ '.repeat(200));
      await page.getByRole('button', { name: 'Save as TXB' }).click();
      await page.getByRole('alert').filter({ hasText: 'Not saved' }).waitFor();
    },
    'with notices': async (page) => {
      await openWithInput(page, 'notes.txt', Buffer.from('\x8f\xe9\rx', 'latin1'));
      await opened(page, 'notes.txt');
    },
  };
  for (const [state, reach] of Object.entries(states)) {
    test(state, async () => {
      for (const viewport of [{ width: 1000, height: 800 }, { width: 360, height: 740 }]) {
        const { context, page } = await freshPage(viewport);
        await reach(page);
        await page.evaluate(axeSource);
        const { violations } = await page.evaluate(() => globalThis.axe.run());
        assert.deepEqual(
          violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`),
          [],
          `${viewport.width} px`
        );
        const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
        assert.ok(widths[0] <= widths[1], `${viewport.width} px: the page is ${widths[0]} px wide`);
        await context.close();
      }
    });
  }
});

test('the page asked for nothing outside itself and ran without errors', () => {
  assert.ok(watched.length > 0);
  assert.deepEqual(watched.flatMap((w) => w.outside), []);
  assert.deepEqual(watched.flatMap((w) => w.errors), []);
});
