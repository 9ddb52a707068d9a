// The page in a real Chromium, for the browser tests, the screenshot and
// the benchmark: playwright-core as installed by the build (npm ci, into
// TXB_NODE_MODULES), driving the browser named by TXB_CHROMIUM (Debian's
// chromium), with the page loaded from file:// (TXB_PAGE). Nothing is ever
// downloaded from anywhere: every request that is not the page's own is
// blocked and recorded.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';
import { pathToFileURL } from 'node:url';

const require = createRequire(`${process.env.TXB_NODE_MODULES}/`);
const { chromium } = require('playwright-core');

export const pageUrl = pathToFileURL(process.env.TXB_PAGE).href;
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export function launch() {
  return chromium.launch({
    executablePath: process.env.TXB_CHROMIUM,
    // A closed network: no background connections to refuse.
    args: [
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

// One browser for a suite's tests, launched before them and closed after:
// `freshPage(viewport, options)` opens the page in a new context and records
// what it asked for outside itself and its script errors in `watched`
// (but for the errors of a page opened `withoutWebAssembly`, which has
// the module fail to start).
export function browserSession() {
  let browser;
  const watched = [];
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });
  async function freshPage(viewport, options = {}) {
    const { context, page, outside, errors } = await openPage(browser, viewport, options);
    watched.push({ outside, errors: options.withoutWebAssembly ? [] : errors });
    return { context, page };
  }
  return { freshPage, watched };
}

let servedUrl = null;
const ownUrl = (url) => url === pageUrl || url === servedUrl || /^(data|blob):/.test(url);

// A new context with the page loaded. `outside` collects the requests the
// page tried to make beyond itself, `errors` its script errors.
// Unless `withPickers`, as in a browser without the File System Access
// API (Firefox, Safari), so that every save is a download, which the
// tests can catch; under automation Chromium aborts the real pickers.
// `url`: where the page is served from (its file:// URL by default).
export async function openPage(browser, viewport = { width: 1000, height: 800 }, { withoutWebAssembly = false, withPickers = false, url = pageUrl } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  if (!withPickers) {
    await context.addInitScript(() => {
      delete globalThis.showOpenFilePicker;
      delete globalThis.showSaveFilePicker;
    });
  }
  // Every wait is on a condition. On a machine busy with other builds one
  // may take far longer than Playwright's 30 s; one that fails still ends,
  // with what it waited for.
  context.setDefaultTimeout(120_000);
  if (withoutWebAssembly) {
    // As in a browser with WebAssembly turned off.
    await context.addInitScript(() => delete globalThis.WebAssembly);
  }
  const outside = [];
  const errors = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (ownUrl(url)) {
      return route.continue();
    }
    outside.push(url);
    return route.abort();
  });
  context.on('request', (request) => {
    if (!ownUrl(request.url()) && !outside.includes(request.url())) {
      outside.push(request.url());
    }
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  servedUrl = url;
  await page.goto(url);
  return { context, page, outside, errors };
}

// ---- Driving the page --------------------------------------------------------

export async function openWithInput(page, name, bytes) {
  await page.getByLabel(/^Open/).setInputFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

export const openByDrop = (page, name, bytes) => dropFiles(page, [[name, bytes]]);

// Drops the files `files` ([name, bytes] each) onto the element `where`.
export async function dropFiles(page, files, where = 'main') {
  const transfer = await page.evaluateHandle((files) => {
    const t = new DataTransfer();
    for (const { name, data } of files) {
      t.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    }
    return t;
  }, files.map(([name, bytes]) => ({ name, data: Buffer.from(bytes).toString('base64') })));
  for (const type of ['dragenter', 'dragover', 'drop']) {
    await page.dispatchEvent(where, type, { dataTransfer: transfer });
  }
}

export const opened = (page, name) => page.locator('#text-label').filter({ hasText: `Text of ${name}` }).waitFor();

// Headless Chromium drops a download when more than about ten come from a
// page within a few seconds, which a person never does but a test may: a
// page's downloads are spaced to at most DOWNLOADS_AT_ONCE in any
// DOWNLOAD_WINDOW milliseconds.
const DOWNLOADS_AT_ONCE = 5;
const DOWNLOAD_WINDOW = 3000;
const downloadTimes = new WeakMap();

async function spaceDownloads(page) {
  const times = downloadTimes.get(page) ?? [];
  downloadTimes.set(page, times);
  if (times.length >= DOWNLOADS_AT_ONCE) {
    const wait = times[times.length - DOWNLOADS_AT_ONCE] + DOWNLOAD_WINDOW - Date.now();
    if (wait > 0) {
      await new Promise((done) => setTimeout(done, wait));
    }
  }
  times.push(Date.now());
}

// Clicks (or presses on) a save button and returns the download's name and bytes.
export async function save(page, button, press) {
  await spaceDownloads(page);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    press ? page.keyboard.press(press) : page.getByRole('button', { name: button, exact: true }).click(),
  ]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// Reaches a state of the page (`reach(page)`) in every look, light and
// dark, on a desktop and on a phone's 360 px, and checks that axe-core
// finds nothing there and nothing runs off the screen; then `more(page,
// where, viewport)`.
export async function checkEveryLook(freshPage, reach, more = async () => {}) {
  for (const colorScheme of ['light', 'dark']) {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 360, height: 740 }]) {
      const { context, page } = await freshPage(viewport);
      await page.emulateMedia({ colorScheme });
      await reach(page);
      await page.evaluate(axeSource);
      const { violations } = await page.evaluate(() => globalThis.axe.run());
      const where = `${colorScheme}, ${viewport.width} px`;
      assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`), [], where);
      const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
      assert.ok(widths[0] <= widths[1], `${where}: the page is ${widths[0]} px wide`);
      await more(page, where, viewport);
      await context.close();
    }
  }
}

export const same = (actual, expected, what) =>
  assert.ok(Buffer.compare(Buffer.from(actual), Buffer.from(expected)) === 0, `${what}: the bytes differ`);
