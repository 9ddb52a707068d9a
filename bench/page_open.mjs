// How long the page takes to open a TXB file, in Chromium, from a real
// briefing's 20 KiB to several MiB: from the file input's change to the
// text being painted (measured in the page, so that handing the file to the
// browser does not count), and the longest task that held the page's main
// thread (what a user feels as a freeze). Then typing in a 1 MiB text:
// from each key's keydown to the next paint, what the caret indicator and
// the unsaved mark must not slow. Then a HOG archive of 7 MiB
// (ARCHIVE_MIB): from the change to its entries being listed, and from a
// click on "Save archive" to the download's bytes being ready. Then, served
// from http://127.0.0.1 with a file of the origin-private file system
// standing in for the user's (as the page's save tests do): writing the
// recovery copy of that archive with an edit, and saving it in place, from
// the click to the browser's close of the write. Then 100 files dropped
// onto that archive at once, and the size of the page.
//   cmake --build build/web --target bench_page   (RUNS, SIZES in KiB, KEYS)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { launch, openPage } from '../tests/web/browser.mjs';

const runs = Number(process.env.RUNS ?? 7);
const sizes = (process.env.SIZES ?? '20 1024 8192').split(/\s+/).map(Number);
const keys = Number(process.env.KEYS ?? 60);
const briefing = readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'briefing.txb'));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await launch();
// The bundled briefing over and over: text-like TXB data.
function txbOf(kib) {
  const txb = Buffer.alloc(kib << 10);
  for (let at = 0; at < txb.length; at += briefing.length) {
    briefing.copy(txb, at);
  }
  return txb;
}

for (const kib of sizes) {
  const txb = txbOf(kib);
  const totals = [];
  const longest = [];
  for (let run = 0; run < runs; run++) {
    const { context, page } = await openPage(browser);
    await page.evaluate(() => {
      globalThis.longestTask = 0;
      document.getElementById('open').addEventListener('change', () => {
        globalThis.changed = performance.now();
      }, { capture: true });
      new MutationObserver(() => {
        requestAnimationFrame(() => requestAnimationFrame(() => {
          globalThis.shown = performance.now();
        }));
      }).observe(document.getElementById('text-label'), { childList: true, characterData: true, subtree: true });
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          globalThis.longestTask = Math.max(globalThis.longestTask, entry.duration);
        }
      }).observe({ type: 'longtask' });
    });
    await page.getByLabel(/^Open/).setInputFiles({ name: 'big.txb', mimeType: 'application/octet-stream', buffer: txb });
    // Shown: the text laid out and painted (two frames after it was set).
    await page.waitForFunction(() => globalThis.shown !== undefined);
    totals.push(await page.evaluate(() => globalThis.shown - globalThis.changed));
    longest.push(await page.evaluate(() => globalThis.longestTask));
    await context.close();
  }
  const row = (xs) => `median ${median(xs).toFixed(0)} ms (${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)})`;
  console.log(`${kib} KiB TXB, ${runs} runs: shown after ${row(totals)}; longest task ${row(longest)}`);
}

// Typing at the end of a 1 MiB text, a key every 50 ms.
{
  const perKey = [];
  for (let run = 0; run < Math.min(runs, 3); run++) {
    const { context, page } = await openPage(browser);
    await page.getByLabel(/^Open/).setInputFiles({ name: 'big.txb', mimeType: 'application/octet-stream', buffer: txbOf(1024) });
    await page.locator('#text-label').filter({ hasText: 'big.txb' }).waitFor();
    await page.locator('#text').focus();
    await page.keyboard.press('Control+End');
    await page.evaluate(() => {
      globalThis.keyTimes = [];
      const text = document.getElementById('text');
      text.addEventListener('keydown', () => {
        const down = performance.now();
        requestAnimationFrame(() => setTimeout(() => globalThis.keyTimes.push(performance.now() - down)));
      }, { capture: true });
    });
    await page.keyboard.type('x'.repeat(keys), { delay: 50 });
    await page.waitForFunction((n) => globalThis.keyTimes.length === n, keys);
    perKey.push(...(await page.evaluate(() => globalThis.keyTimes)));
    await context.close();
  }
  const sorted = [...perKey].sort((a, b) => a - b);
  console.log(`typing in a 1 MiB text, ${perKey.length} keys: keydown to paint median ${median(perKey).toFixed(1)} ms, ` +
    `90th percentile ${sorted[Math.floor(sorted.length * 0.9)].toFixed(1)} ms, longest ${sorted[sorted.length - 1].toFixed(1)} ms`);
}

// An archive of 250 entries: the briefing, and made-up level data.
const archiveMib = Number(process.env.ARCHIVE_MIB ?? 7);
const header = (name, size) => {
  const h = Buffer.alloc(17);
  h.write(name, 'latin1');
  h.writeUInt32LE(size, 13);
  return h;
};
const level = Buffer.alloc(Math.floor((archiveMib << 20) / 249), 0x5a);
const archive = Buffer.concat([
  Buffer.from('DHF'),
  header('BRIEFING.TXB', briefing.length),
  briefing,
  ...Array.from({ length: 249 }, (_, i) => [header(`LEVEL${i}.RDL`, level.length), level]).flat(),
]);
const listed = [];
const saved = [];
for (let run = 0; run < runs; run++) {
  const { context, page } = await openPage(browser);
  await page.evaluate(() => {
    document.getElementById('open').addEventListener('change', () => {
      globalThis.changed = performance.now();
    }, { capture: true });
    new MutationObserver(() => {
      requestAnimationFrame(() => requestAnimationFrame(() => {
        globalThis.listed ??= performance.now();
      }));
    }).observe(document.getElementById('entries'), { childList: true });
    const make = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      globalThis.saved = performance.now();
      return make(blob);
    };
  });
  await page.getByLabel(/^Open/).setInputFiles({ name: 'big.hog', mimeType: 'application/octet-stream', buffer: archive });
  await page.waitForFunction(() => globalThis.listed !== undefined);
  listed.push(await page.evaluate(() => globalThis.listed - globalThis.changed));
  // An edit, so that there is something to save.
  await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
  await page.locator('#text').focus();
  await page.keyboard.type('x');
  await page.evaluate(() => {
    globalThis.clicked = performance.now();
    document.getElementById('save-archive').click();
  });
  await page.waitForFunction(() => globalThis.saved !== undefined);
  saved.push(await page.evaluate(() => globalThis.saved - globalThis.clicked));
  await context.close();
}
const row = (xs) => `median ${median(xs).toFixed(0)} ms (${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)})`;
console.log(`${(archive.length / 2 ** 20).toFixed(1)} MiB HOG archive of 250 entries, ${runs} runs: listed after ${row(listed)}; saved in ${row(saved)}`);

// The same archive, saved in place and kept as a recovery copy.
const html = readFileSync(process.env.TXB_PAGE);
const server = createServer((request, response) => response.end(html));
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${server.address().port}/txb.html`;
const copied = [];
const inPlace = [];
for (let run = 0; run < runs; run++) {
  const { context, page } = await openPage(browser, undefined, { withPickers: true, url });
  await page.evaluate(async (data) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle('big.hog', { create: true });
    const writable = await handle.createWritable();
    await writable.write(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
    await writable.close();
    globalThis.showOpenFilePicker = async () => [handle];
  }, archive.toString('base64'));
  await page.locator('label[for="open"]').click();
  await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
  await page.locator('#text').focus();
  await page.keyboard.type('x');
  copied.push(
    await page.evaluate(async () => {
      const start = performance.now();
      await globalThis.txbRecovery.keepNow();
      return performance.now() - start;
    })
  );
  inPlace.push(
    await page.evaluate(
      () =>
        new Promise((done) => {
          const start = performance.now();
          new MutationObserver((_, observer) => {
            if (document.getElementById('save-note').textContent.startsWith('Saved big.hog')) {
              observer.disconnect();
              done(performance.now() - start);
            }
          }).observe(document.getElementById('save-note'), { childList: true, subtree: true, characterData: true });
          document.getElementById('save-archive').click();
        })
    )
  );
  await context.close();
}
server.close();
console.log(`the same archive, ${runs} runs: recovery copy written in ${row(copied)}; saved in place in ${row(inPlace)}`);

// 100 files of 20 KiB dropped at once onto the archive of 250 entries
// (planned, and past the game's limit warned of): from the drop to the
// last listed.
const added = [];
for (let run = 0; run < runs; run++) {
  const { context, page } = await openPage(browser);
  await page.getByLabel(/^Open/).setInputFiles({ name: 'big.hog', mimeType: 'application/octet-stream', buffer: archive });
  await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
  added.push(
    await page.evaluate(
      (want) =>
        new Promise((done) => {
          const transfer = new DataTransfer();
          for (let i = 0; i < 100; i++) {
            transfer.items.add(new File([new Uint8Array(20 << 10)], `NEW${i}.RDL`));
          }
          const list = document.getElementById('entries');
          const start = performance.now();
          new MutationObserver((_, observer) => {
            if (list.options.length === want) {
              observer.disconnect();
              requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
            }
          }).observe(list, { childList: true });
          list.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }),
      250 + 100
    )
  );
  await context.close();
}
console.log(`100 files dropped onto the archive of 250 entries, ${runs} runs: listed after ${row(added)}`);
console.log(`the page: ${(html.length / 1024).toFixed(1)} KiB`);
await browser.close();
