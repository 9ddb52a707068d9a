// How long the page takes to open a large TXB file, in Chromium: from the
// file input's change to the text being shown (measured in the page, so
// that handing the file to the browser does not count), and the longest
// task that held the page's main thread (what a user feels as a freeze).
//   cmake --build build/web --target bench_page   (RUNS, SIZES in MiB)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { launch, openPage } from '../tests/web/browser.mjs';

const runs = Number(process.env.RUNS ?? 7);
const sizes = (process.env.SIZES ?? '1 8').split(/\s+/).map(Number);
const briefing = readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'briefing.txb'));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await launch();
for (const mib of sizes) {
  // The bundled briefing over and over: text-like TXB data.
  const txb = Buffer.alloc(mib << 20);
  for (let at = 0; at < txb.length; at += briefing.length) {
    briefing.copy(txb, at);
  }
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
  console.log(`${mib} MiB TXB, ${runs} runs: shown after ${row(totals)}; longest task ${row(longest)}`);
}
await browser.close();
