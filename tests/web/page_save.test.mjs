// Saving into the file the page opened, and the recovery copy of unsaved
// work, in Chromium. The page is served from http://127.0.0.1 by a small
// server of this test's (the origin-private file system, which stands in
// for the user's files, is refused to file://), and the system's pickers,
// which Chromium aborts under automation, are stood in for by handles of
// that file system: every write goes through the browser's own
// createWritable(). Every saved file is compared byte for byte with what
// ENBRIEF and txbhog (TXB_ENBRIEF, TXB_TXBHOG) make of the same text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launch, openByDrop, openPage, openWithInput, same } from './browser.mjs';
import { archiveOf, header } from './made_up.mjs';

const work = mkdtempSync(join(tmpdir(), 'txbtools-save-page-'));
const html = readFileSync(process.env.TXB_PAGE);
let server;
let url;
let browser;
const watched = [];
before(async () => {
  server = createServer((request, response) => {
    response.writeHead(request.url === '/txb.html' ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
    response.end(request.url === '/txb.html' ? html : '');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  url = `http://127.0.0.1:${server.address().port}/txb.html`;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await new Promise((done) => server.close(done));
  rmSync(work, { recursive: true, force: true });
  assert.ok(watched.length > 0, 'no page was opened');
  assert.deepEqual(watched.flatMap((w) => w.outside), [], 'requests outside the page');
  assert.deepEqual(watched.flatMap((w) => w.errors), [], 'script errors');
});

// A page in `context` (a new one when null, of `viewport`), with the
// pickers stood in for.
async function pageIn(context = null, viewport = undefined) {
  let opened;
  if (context === null) {
    opened = await openPage(browser, viewport, { withPickers: true, url });
  } else {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(url);
    opened = { context, page, outside: [], errors };
  }
  watched.push({ outside: opened.outside, errors: opened.errors });
  await opened.page.evaluate(() => {
    // The next file "Open…" gives, and the name the save picker gives (its
    // suggestion where none is set); what it suggested is kept.
    globalThis.files = {
      root: navigator.storage.getDirectory(),
      toOpen: null,
      saveAs: null,
      suggested: [],
    };
    globalThis.showOpenFilePicker = async () => [await (await files.root).getFileHandle(files.toOpen)];
    globalThis.showSaveFilePicker = async ({ suggestedName }) => {
      files.suggested.push(suggestedName);
      return (await files.root).getFileHandle(files.saveAs ?? suggestedName, { create: true });
    };
  });
  return opened;
}

const base64 = (bytes) => Buffer.from(bytes).toString('base64');

// The user's files, in the origin-private file system.
async function putFile(page, name, bytes) {
  await page.evaluate(
    async ({ name, data }) => {
      const handle = await (await files.root).getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
      await writable.close();
    },
    { name, data: base64(bytes) }
  );
}

async function fileBytes(page, name) {
  const data = await page.evaluate(async (name) => {
    const file = await (await (await files.root).getFileHandle(name)).getFile();
    return btoa(String.fromCharCode(...new Uint8Array(await file.arrayBuffer())));
  }, name);
  return Buffer.from(data, 'base64');
}

// Opens `name` through "Open…", as the picker gives it, and waits for it
// to show. The name shown is blanked first: where the same file is opened
// again, its name on the bar says nothing of whether the new open is done.
async function openPicked(page, name) {
  await page.evaluate((name) => {
    files.toOpen = name;
    document.getElementById('file-name').textContent = '';
  }, name);
  await page.locator('label[for="open"]').click();
  await page.locator('#file-name').filter({ hasText: name }).waitFor();
}

async function typeAtEnd(page, text) {
  await page.locator('#text').focus();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

const status = (page, text) => page.getByRole('status').filter({ hasText: text }).waitFor();
// The note of the save that wrote `bytes` as `name`: not a note that an
// earlier save of the same file left on screen.
const saved = (page, name, bytes) => status(page, `Saved ${name} (${bytes.length.toLocaleString('en')} ${bytes.length === 1 ? 'byte' : 'bytes'}).`);
const alertSays = (page, text) => page.getByRole('alert').filter({ hasText: text }).waitFor();
const unsavedShown = (page) => page.locator('#unsaved').isVisible();

// The recovery copies in this origin's storage.
const copies = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const request = indexedDB.open('txb-recovery', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('copies', { keyPath: 'id' });
        request.onsuccess = () => {
          const get = request.result.transaction('copies').objectStore('copies').getAll();
          get.onsuccess = () => done(get.result.map((c) => ({ name: c.name, form: c.form, text: c.text ?? null, offered: c.offered })));
        };
      })
  );
async function noCopies(page) {
  for (let waited = 0; waited < 120_000; waited += 100) {
    if ((await copies(page)).length === 0) {
      return;
    }
    await page.waitForTimeout(100);
  }
  throw new Error('a recovery copy was kept');
}
async function copyKept(page, test = () => true) {
  for (let waited = 0; waited < 120_000; waited += 100) {
    const kept = await copies(page);
    if (kept.length > 0 && kept.some(test)) {
      return kept;
    }
    await page.waitForTimeout(100);
  }
  throw new Error('no recovery copy was kept');
}

// ---- The programs' bytes ---------------------------------------------------------

let runs = 0;
function run(program, args, input) {
  const dir = join(work, `run-${++runs}`);
  execFileSync('mkdir', [dir]);
  writeFileSync(join(dir, 'in'), input);
  execFileSync(program, args.map((a) => join(dir, a)), { stdio: 'ignore' });
  return readFileSync(join(dir, 'out'));
}
const enbrief = (text) => run(process.env.TXB_ENBRIEF, ['in', 'out'], text);
const unbrief = (txb) => run(process.env.TXB_UNBRIEF, ['in', 'out'], txb);
function enbriefInto(archive, name, text) {
  const dir = join(work, `run-${++runs}`);
  execFileSync('mkdir', [dir]);
  writeFileSync(join(dir, 'a.hog'), archive);
  writeFileSync(join(dir, 'text'), text);
  execFileSync(process.env.TXB_TXBHOG, ['enbrief', join(dir, 'a.hog'), name, join(dir, 'text')], { stdio: 'ignore' });
  return readFileSync(join(dir, 'a.hog'));
}

const briefing = readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'briefing.txb'));
const briefingText = unbrief(briefing);
const missionEntries = [
  ['BRIEFING.TXB', briefing],
  ['level01.rdl', Buffer.from([0, 1, 2, 3])],
  ['Help.Txt', 'Press F1\r\n'],
];
const mission = archiveOf(missionEntries);
const ADDED = '$P Added.';
const withAdded = (text) => Buffer.concat([text, Buffer.from(ADDED)]);

// ---- Saving in place ---------------------------------------------------------------

describe('a file opened with its handle', () => {
  test('is saved into that file, byte for byte as the programs write it: TXB, text and an archive', async () => {
    const { context, page } = await pageIn();
    await putFile(page, 'BRIEFING.TXB', briefing);
    await openPicked(page, 'BRIEFING.TXB');
    await typeAtEnd(page, ADDED);
    assert.ok(await unsavedShown(page));
    await page.keyboard.press('Control+s');
    const txb = enbrief(withAdded(briefingText));
    await status(page, `Saved BRIEFING.TXB (${txb.length.toLocaleString('en')} bytes).`);
    same(await fileBytes(page, 'BRIEFING.TXB'), txb, 'TXB saved in place');
    assert.ok(!(await unsavedShown(page)));
    assert.deepEqual(await page.evaluate(() => files.suggested), [], 'no picker was asked');

    await putFile(page, 'notes.txt', 'Line one\r\n');
    await openPicked(page, 'notes.txt');
    await typeAtEnd(page, 'two');
    await page.getByRole('button', { name: 'Save as text' }).click();
    await status(page, 'Saved notes.txt');
    same(await fileBytes(page, 'notes.txt'), Buffer.from('Line one\r\ntwo'), 'text saved in place');

    await putFile(page, 'mission.hog', mission);
    await openPicked(page, 'mission.hog');
    await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    await typeAtEnd(page, ADDED);
    await page.getByRole('button', { name: 'Save archive' }).click();
    await status(page, 'Saved mission.hog');
    same(await fileBytes(page, 'mission.hog'), enbriefInto(mission, 'BRIEFING.TXB', withAdded(briefingText)), 'archive saved in place');
    assert.doesNotMatch((await page.getByLabel(/^Entries of the archive/).locator('option').allTextContents()).join(), /edited/);
    await noCopies(page);
    await context.close();
  });

  test('saved in another form asks where, and later saves go to the new file', async () => {
    const { context, page } = await pageIn();
    await putFile(page, 'BRIEFING.TXB', briefing);
    await openPicked(page, 'BRIEFING.TXB');
    await page.getByRole('button', { name: 'Save as text' }).click();
    await status(page, 'Saved BRIEFING.TXT');
    assert.deepEqual(await page.evaluate(() => files.suggested), ['BRIEFING.TXT']);
    same(await fileBytes(page, 'BRIEFING.TXT'), briefingText, 'the text');
    assert.equal(await page.locator('#file-name').textContent(), 'BRIEFING.TXT');
    await typeAtEnd(page, ADDED);
    await page.keyboard.press('Control+s');
    await status(page, `Saved BRIEFING.TXT (${(briefingText.length + ADDED.length).toLocaleString('en')} bytes)`);
    same(await fileBytes(page, 'BRIEFING.TXT'), withAdded(briefingText), 'the text, saved again in place');
    same(await fileBytes(page, 'BRIEFING.TXB'), briefing, 'the TXB file as it was');
    await context.close();
  });

  test('a second save waits for the first, a save is saved once written, and no entry is written over its archive', async () => {
    const { context, page } = await pageIn();
    await putFile(page, 'BRIEFING.TXB', briefing);
    await openPicked(page, 'BRIEFING.TXB');
    await typeAtEnd(page, ADDED);
    // Twice at once: the second is no other program's change.
    await page.keyboard.press('Control+s');
    await page.keyboard.press('Control+s');
    await status(page, 'Saved BRIEFING.TXB');
    await page.waitForTimeout(300);
    assert.equal(await page.getByRole('alert').textContent(), '');
    same(await fileBytes(page, 'BRIEFING.TXB'), enbrief(withAdded(briefingText)), 'saved as typed');

    // The file's new time can't be read once it is written: saved all the same.
    await typeAtEnd(page, ' More.');
    await page.evaluate(() => {
      const proto = FileSystemFileHandle.prototype;
      const real = proto.getFile;
      let calls = 0;
      proto.getFile = function () {
        calls += 1;
        return calls === 2 ? Promise.reject(new Error('gone for a moment')) : real.call(this);
      };
      globalThis.restoreGetFile = () => (proto.getFile = real);
      document.getElementById('status').replaceChildren();
    });
    await page.keyboard.press('Control+s');
    await status(page, 'Saved BRIEFING.TXB');
    assert.equal(await unsavedShown(page), false);
    await page.evaluate(() => globalThis.restoreGetFile());

    // An entry taken out into the archive it is in is refused before a byte is written.
    await putFile(page, 'mission.hog', mission);
    await openPicked(page, 'mission.hog');
    await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    await page.evaluate(() => (files.saveAs = 'mission.hog'));
    await page.getByRole('button', { name: 'Extract', exact: true }).click();
    await alertSays(page, 'mission.hog is the archive open in the page, which this would write over.');
    same(await fileBytes(page, 'mission.hog'), mission, 'the archive as it was');
    await context.close();
  });

  test('changed by another program meanwhile is overwritten only when the user says so', async () => {
    const { context, page } = await pageIn();
    const other = enbrief(Buffer.from('Another program wrote this.\r\n'));
    const question = 'was changed by another program since the page opened it';
    for (const answer of ['Cancel', 'Overwrite', 'Save as…']) {
      await putFile(page, 'BRIEFING.TXB', briefing);
      await openPicked(page, 'BRIEFING.TXB');
      await typeAtEnd(page, ADDED);
      await page.waitForTimeout(20); // a later time for the file
      await putFile(page, 'BRIEFING.TXB', other);
      await page.evaluate(() => (files.saveAs = 'elsewhere.txb'));
      await page.keyboard.press('Control+s');
      await alertSays(page, question);
      if (answer === 'Cancel') {
        // Typing goes on into the text, and answers nothing.
        await page.keyboard.type(' and on');
        await alertSays(page, question);
        same(await fileBytes(page, 'BRIEFING.TXB'), other, 'not overwritten by a keystroke');
        assert.match(await page.locator('#text').inputValue(), / and on$/);
      }
      await page.getByRole('alert').getByRole('button', { name: answer }).click();
      if (answer === 'Cancel') {
        await status(page, 'Not saved');
        // The focus is back in the text, not on the page's body.
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'text');
        same(await fileBytes(page, 'BRIEFING.TXB'), other, 'left as the other program wrote it');
        assert.ok(await unsavedShown(page));
      } else if (answer === 'Overwrite') {
        await status(page, 'Saved BRIEFING.TXB');
        same(await fileBytes(page, 'BRIEFING.TXB'), enbrief(withAdded(briefingText)), 'overwritten');
      } else {
        await status(page, 'Saved elsewhere.txb');
        same(await fileBytes(page, 'elsewhere.txb'), enbrief(withAdded(briefingText)), 'saved elsewhere');
        same(await fileBytes(page, 'BRIEFING.TXB'), other, 'left as the other program wrote it');
      }
      page.once('dialog', (dialog) => dialog.accept());
    }
    await context.close();
  });

  for (const width of [1280, 360]) {
    test(`a question and a failure are never under the bar at the top, ${width} px wide`, async () => {
      const { context, page } = await pageIn(null, { width, height: 640 });
      await putFile(page, 'mission.hog', mission);
      await openPicked(page, 'mission.hog');
      await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
      // Typing at the end of the text scrolls the page down to it.
      await typeAtEnd(page, ADDED);
      await page.waitForTimeout(20); // a later time for the file
      await putFile(page, 'mission.hog', archiveOf([['OTHER.TXT', 'Another program wrote this.\r\n']]));
      await page.keyboard.press('Control+s');
      await alertSays(page, 'was changed by another program');
      const clear = () =>
        page.evaluate(() => {
          const bar = document.querySelector('.toolbar').getBoundingClientRect();
          const box = document.getElementById('alert').getBoundingClientRect();
          const buttons = [...document.querySelectorAll('#alert button')].map((b) => b.getBoundingClientRect());
          return { below: box.top >= bar.bottom - 1, onScreen: box.top < window.innerHeight, buttons: buttons.every((b) => b.top >= bar.bottom - 1 && b.bottom <= window.innerHeight) };
        });
      assert.deepEqual(await clear(), { below: true, onScreen: true, buttons: true }, 'the question');
      await page.getByRole('alert').getByRole('button', { name: 'Cancel' }).click();
      // A failure: the file removed under the page.
      await page.evaluate(async () => (await files.root).removeEntry('mission.hog'));
      await page.locator('#text').focus();
      await page.keyboard.press('Control+End');
      await page.keyboard.press('Control+s');
      await alertSays(page, 'mission.hog was not saved');
      assert.deepEqual(await clear(), { below: true, onScreen: true, buttons: true }, 'the failure');
      await context.close();
    });
  }

  test('a question stays whatever entry is chosen, until it is answered', async () => {
    const { context, page } = await pageIn();
    await putFile(page, 'mission.hog', mission);
    await openPicked(page, 'mission.hog');
    await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    await typeAtEnd(page, ADDED);
    await page.waitForTimeout(20); // a later time for the file
    const other = archiveOf([['OTHER.TXT', 'other']]);
    await putFile(page, 'mission.hog', other);
    await page.keyboard.press('Control+s');
    const question = 'was changed by another program since the page opened it';
    await alertSays(page, question);
    await page.getByLabel(/^Entries of the archive/).selectOption({ index: 2 });
    await page.locator('#text-label').filter({ hasText: 'Help.Txt' }).waitFor();
    await alertSays(page, question);
    await page.getByRole('alert').getByRole('button', { name: 'Cancel' }).click();
    await status(page, 'Not saved');
    same(await fileBytes(page, 'mission.hog'), other, 'as the other program left it');
    await context.close();
  });

  // The save held where it waits on the browser: in close(), or at the
  // prompt for leave to write, left open.
  for (const held of ['close', 'prompt']) {
    test(`what changes while an archive is written stays unsaved, with its copy, and the next save writes it (held at ${held})`, async () => {
      const { context, page } = await pageIn();
      await putFile(page, 'mission.hog', mission);
      await openPicked(page, 'mission.hog');
      await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
      await typeAtEnd(page, ADDED);
      // The write waits until the test lets it go.
      await page.evaluate((held) => {
        const waiting = new Promise((go) => (globalThis.letGo = go));
        if (held === 'close') {
          const proto = FileSystemWritableFileStream.prototype;
          const real = proto.close;
          proto.close = async function () {
            proto.close = real;
            globalThis.closing = true;
            await waiting;
            return real.call(this);
          };
        } else {
          const proto = FileSystemFileHandle.prototype;
          proto.queryPermission = async () => 'prompt';
          proto.requestPermission = async () => {
            globalThis.closing = true;
            await waiting;
            return 'granted';
          };
        }
      }, held);
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => globalThis.closing === true);
      const entries = page.getByLabel(/^Entries of the archive/);
      // Meanwhile: an entry edited, one removed, one added, and more typed.
      await entries.selectOption({ index: 2 });
      await page.locator('#text-label').filter({ hasText: 'Help.Txt' }).waitFor();
      await typeAtEnd(page, 'More help');
      await entries.selectOption({ index: 1 });
      await page.getByRole('button', { name: 'Remove' }).click();
      await entries.locator('option').filter({ hasText: 'Help.Txt' }).first().waitFor();
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Add files…' }).click()]);
      await chooser.setFiles({ name: 'NEW.TXT', mimeType: 'text/plain', buffer: Buffer.from('New\r\n') });
      await page.locator('#text-label').filter({ hasText: 'NEW.TXT' }).waitFor();
      await typeAtEnd(page, 'typed');
      await page.evaluate(() => globalThis.letGo());
      const first = enbriefInto(mission, 'BRIEFING.TXB', withAdded(briefingText));
      await saved(page, 'mission.hog', first);
      same(await fileBytes(page, 'mission.hog'), first, 'the archive as it was when the save began');
      assert.ok(await unsavedShown(page));
      assert.deepEqual(await entries.locator('option').allTextContents(), [
        `BRIEFING.TXB — TXB text, ${enbrief(withAdded(briefingText)).length} bytes`,
        'Help.Txt — edited, text, 19 bytes',
        'NEW.TXT — edited, text, 5 bytes',
      ]);
      await copyKept(page, (c) => c.form === 'archive');
      const last = archiveOf([
        ['BRIEFING.TXB', enbrief(withAdded(briefingText))],
        ['Help.Txt', 'Press F1\r\nMore help'],
        ['NEW.TXT', 'New\r\ntyped'],
      ]);
      await page.keyboard.press('Control+s');
      await saved(page, 'mission.hog', last);
      same(await fileBytes(page, 'mission.hog'), last, 'every change, by the next save');
      assert.ok(!(await unsavedShown(page)));
      await noCopies(page);
      await context.close();
    });
  }

  // A save held at each moment it can wait, while another document takes
  // the screen: the save writes the file it began for, or nothing, and
  // leaves the document on screen as it is.
  const otherMission = archiveOf([['OTHER.TXT', 'Other\r\n']]);
  const takesTheScreen = {
    'New archive': { shown: 'new.hog', run: (page) => page.getByRole('button', { name: 'New archive' }).click() },
    'Open…': { shown: 'other.hog', run: (page) => openPicked(page, 'other.hog') },
    'a drop': { shown: 'other.hog', run: (page) => openByDrop(page, 'other.hog', otherMission) },
    Restore: { shown: 'LEFT.TXT', restored: true, run: (page) => page.getByRole('region', { name: 'Recovered work' }).getByRole('button', { name: 'Restore' }).click() },
  };
  for (const held of ['write', 'close', 'prompt', 'question']) {
    for (const [action, how] of Object.entries(takesTheScreen)) {
      test(`held at ${held}, it writes only the file it began for while ${action} takes the screen`, async () => {
        let { context, page } = await pageIn();
        if (how.restored) {
          // Work a closed tab left, for Restore to bring back.
          await openWithInput(page, 'LEFT.TXT', 'Left\r\n');
          await page.locator('#text-label').filter({ hasText: 'LEFT.TXT' }).waitFor();
          await typeAtEnd(page, 'over');
          await copyKept(page);
          await page.close({ runBeforeUnload: false });
          page = (await pageIn(context)).page;
          await page.getByRole('region', { name: 'Recovered work' }).waitFor();
        }
        page.on('dialog', (dialog) => dialog.accept());
        await putFile(page, 'mission.hog', mission);
        await putFile(page, 'other.hog', otherMission);
        await openPicked(page, 'mission.hog');
        await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
        await typeAtEnd(page, ADDED);
        const changedBy = enbrief(Buffer.from('Another program wrote this.\r\n'));
        if (held === 'question') {
          await page.waitForTimeout(20); // a later time for the file
          await putFile(page, 'mission.hog', changedBy);
        } else {
          await page.evaluate((held) => {
            const waiting = new Promise((go) => (globalThis.letGo = go));
            const holdOnce = (proto, method, then = (real, self, args) => real.apply(self, args)) => {
              const real = proto[method];
              proto[method] = async function (...args) {
                proto[method] = real;
                globalThis.holding = true;
                await waiting;
                return then(real, this, args);
              };
            };
            if (held === 'prompt') {
              const proto = FileSystemFileHandle.prototype;
              proto.queryPermission = async () => 'prompt';
              holdOnce(proto, 'requestPermission', () => 'granted');
            } else {
              holdOnce(FileSystemWritableFileStream.prototype, held);
            }
          }, held);
        }
        await page.keyboard.press('Control+s');
        if (held === 'question') {
          await alertSays(page, 'was changed by another program since the page opened it');
        } else {
          await page.waitForFunction(() => globalThis.holding === true);
        }
        await how.run(page);
        await page.locator('#file-name').filter({ hasText: how.shown }).waitFor();
        const before = await unsavedShown(page);
        let written;
        if (held === 'question') {
          // The question went with the document it was about.
          await status(page, 'Not saved: the question went unanswered, so mission.hog is as the other program left it, and the work it held is no longer open');
          written = changedBy;
        } else {
          await page.evaluate(() => globalThis.letGo());
          written = enbriefInto(mission, 'BRIEFING.TXB', withAdded(briefingText));
          await status(page, `Saved mission.hog (${written.length.toLocaleString('en')} bytes), as it was when the save began. The page shows another file now`);
        }
        same(await fileBytes(page, 'mission.hog'), written, 'the file the save began for');
        // The document on screen is as the action left it.
        assert.equal(await page.locator('#file-name').textContent(), how.shown);
        assert.equal(await unsavedShown(page), before);
        assert.equal(before, Boolean(how.restored));
        if (!how.restored) {
          assert.ok((await page.locator('#archive-heading').textContent()).startsWith(`Entries of ${how.shown} (`));
        }
        // Its save goes to its own file, never the first one (once it has
        // something to save).
        if (!how.restored) {
          const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Add files…' }).click()]);
          await chooser.setFiles({ name: 'MORE.TXT', mimeType: 'text/plain', buffer: Buffer.from('More\r\n') });
          await page.locator('#text-label').filter({ hasText: 'MORE.TXT' }).waitFor();
        }
        await page.evaluate(() => (files.saveAs = 'elsewhere'));
        await page.keyboard.press('Control+s');
        await status(page, how.shown === 'other.hog' && action === 'Open…' ? 'Saved other.hog' : 'Saved elsewhere');
        same(await fileBytes(page, 'mission.hog'), written, 'still the file the save began for');
        await context.close();
      });
    }
  }

  test('keeps each line break as it was read: lone line feeds stay, in a file and in an entry', async () => {
    const { context, page } = await pageIn();
    const unix = Buffer.from('name = M\nnum_levels = 0\n');
    await putFile(page, 'unix.msn', unix);
    await openPicked(page, 'unix.msn');
    await typeAtEnd(page, 'x\ny');
    await page.keyboard.press('Control+s');
    const saved1 = Buffer.concat([unix, Buffer.from('x\ny')]);
    await saved(page, 'unix.msn', saved1);
    same(await fileBytes(page, 'unix.msn'), saved1, 'LF kept, and the typed break an LF too');
    const withLf = archiveOf([['UNIX.TXT', 'a\nb\n'], ['DOS.TXT', 'a\r\nb\n']]);
    await putFile(page, 'lf.hog', withLf);
    page.once('dialog', (dialog) => dialog.accept());
    await openPicked(page, 'lf.hog');
    await page.locator('#text-label').filter({ hasText: 'UNIX.TXT' }).waitFor();
    await typeAtEnd(page, 'c');
    const entries = page.getByLabel(/^Entries of the archive/);
    await entries.selectOption({ index: 1 });
    await page.locator('#text-label').filter({ hasText: 'DOS.TXT' }).waitFor();
    // A lone line feed in a text of CR LF shows as ↧, and stays one.
    assert.equal(await page.locator('#text').inputValue(), 'a\nb\u21a7');
    await typeAtEnd(page, 'c');
    await page.keyboard.press('Control+s');
    const saved2 = archiveOf([['UNIX.TXT', 'a\nb\nc'], ['DOS.TXT', 'a\r\nb\nc']]);
    await saved(page, 'lf.hog', saved2);
    same(await fileBytes(page, 'lf.hog'), saved2, 'each entry keeps its line breaks');
    await context.close();
  });

  test('a write that fails says why, and keeps the unsaved mark and the copy', async () => {
    const { context, page } = await pageIn();
    // The file removed under the page.
    await putFile(page, 'BRIEFING.TXB', briefing);
    await openPicked(page, 'BRIEFING.TXB');
    await typeAtEnd(page, ADDED);
    await page.evaluate(async () => (await files.root).removeEntry('BRIEFING.TXB'));
    await page.keyboard.press('Control+s');
    await alertSays(page, 'BRIEFING.TXB was not saved');
    assert.ok(await unsavedShown(page));
    for (const name of ['Save as…', 'Download']) {
      assert.ok(await page.getByRole('alert').getByRole('button', { name }).isVisible(), name);
    }
    await copyKept(page, (c) => c.text?.endsWith(ADDED));

    // The browser's leave to write refused.
    await putFile(page, 'b.txb', briefing);
    page.once('dialog', (dialog) => dialog.accept());
    await openPicked(page, 'b.txb');
    await page.evaluate(async () => {
      const handle = await (await files.root).getFileHandle('b.txb');
      const proto = Object.getPrototypeOf(handle);
      proto.queryPermission = async () => 'prompt';
      proto.requestPermission = async () => 'denied';
    });
    await typeAtEnd(page, ADDED);
    await page.keyboard.press('Control+s');
    await alertSays(page, 'not given leave to write to b.txb');
    assert.ok(await unsavedShown(page));
    same(await fileBytes(page, 'b.txb'), briefing, 'unchanged');
    // What the bar says is what became of it, not that the browser asks.
    assert.equal(await page.locator('#save-note').textContent(), 'b.txb was not saved.');
    // And the failure is in view, the caret at the end of the text.
    assert.ok(await page.getByRole('alert').evaluate((box) => {
      const { top, bottom } = box.getBoundingClientRect();
      return top >= 0 && bottom <= window.innerHeight;
    }));
    await context.close();
  });
});

// ---- The recovery copy ---------------------------------------------------------------

describe('unsaved work', () => {
  test('of a text is kept through a tab closed without asking, restored exactly, or discarded', async () => {
    const { context, page } = await pageIn();
    await openWithInput(page, 'BRIEFING.TXB', briefing);
    await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    await typeAtEnd(page, ADDED);
    await copyKept(page, (c) => c.text?.endsWith(ADDED));
    const typed = await page.locator('#text').inputValue();
    await page.close({ runBeforeUnload: false });

    let next = (await pageIn(context)).page;
    const offer = next.getByRole('region', { name: 'Recovered work' });
    await offer.filter({ hasText: /Unsaved work on BRIEFING\.TXB from \d\d:\d\d today was kept after the page closed/ }).waitFor();
    assert.match(await offer.textContent(), /on this computer, in this browser/);
    await offer.getByRole('button', { name: 'Restore' }).click();
    await next.locator('#file-name').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    assert.equal(await next.locator('#text').inputValue(), typed);
    assert.ok(await unsavedShown(next), 'still unsaved');
    // Saved, as TXB, it is what ENBRIEF makes of it.
    await next.evaluate(() => (files.saveAs = 'restored.txb'));
    await next.keyboard.press('Control+s');
    await status(next, 'Saved restored.txb');
    same(await fileBytes(next, 'restored.txb'), enbrief(withAdded(briefingText)), 'restored and saved');
    await noCopies(next); // the copy goes once the work is saved

    await typeAtEnd(next, ' Again.');
    await copyKept(next);
    await next.close({ runBeforeUnload: false });
    next = (await pageIn(context)).page;
    const again = next.getByRole('region', { name: 'Recovered work' });
    await again.getByRole('button', { name: 'Discard' }).click();
    await again.waitFor({ state: 'hidden' });
    assert.deepEqual(await copies(next), []);
    await next.close({ runBeforeUnload: false });
    next = (await pageIn(context)).page;
    await next.waitForTimeout(300);
    assert.ok(await next.getByRole('region', { name: 'Recovered work' }).isHidden(), 'nothing is offered twice');
    await context.close();
  });

  test('of an archive is kept and restored exactly, and a download offered says so', async () => {
    const { context, page } = await pageIn();
    await openWithInput(page, 'mission.hog', mission);
    await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    await typeAtEnd(page, ADDED);
    await copyKept(page, (c) => c.form === 'archive');
    await page.close({ runBeforeUnload: false });

    const next = (await pageIn(context)).page;
    const offer = next.getByRole('region', { name: 'Recovered work' });
    await offer.filter({ hasText: 'Unsaved work on mission.hog' }).waitFor();
    await offer.getByRole('button', { name: 'Restore' }).click();
    await next.locator('#archive-heading').filter({ hasText: 'mission.hog' }).waitFor();
    assert.ok(await unsavedShown(next));
    assert.match(await next.locator('#text').inputValue(), /\$P Added\.$/);
    // As a browser without the API saves it: offered for download.
    await next.evaluate(() => {
      delete globalThis.showOpenFilePicker;
      delete globalThis.showSaveFilePicker;
    });
    const [download] = await Promise.all([next.waitForEvent('download'), next.getByRole('button', { name: 'Save archive' }).click()]);
    same(readFileSync(await download.path()), enbriefInto(mission, 'BRIEFING.TXB', withAdded(briefingText)), 'restored archive');
    await status(next, 'Offered mission.hog for download');
    assert.match(await next.locator('#save-note').textContent(), /move it over the mission’s archive/);
    assert.ok(!(await unsavedShown(next)), 'no question about work offered');
    await copyKept(next, (c) => c.offered === true);
    await next.close();

    const last = (await pageIn(context)).page;
    await last
      .getByRole('region', { name: 'Recovered work' })
      .filter({ hasText: 'It was last offered for download: if that download arrived, you can discard this copy.' })
      .waitFor();
    await context.close();
  });

  test('is copied while typing goes on, and a copy that could not be kept is said each time and never claimed', async () => {
    const { context, page } = await pageIn();
    await putFile(page, 'BRIEFING.TXB', briefing);
    await openPicked(page, 'BRIEFING.TXB');
    // A key every 300 ms, never pausing long enough for the pause's copy:
    // the copy comes all the same, before the typing stops.
    await typeAtEnd(page, '');
    let copiedWhileTyping = false;
    for (let key = 0; key < 24 && !copiedWhileTyping; key++) {
      await page.keyboard.type('x');
      await page.waitForTimeout(300);
      copiedWhileTyping = (await copies(page)).some((c) => c.text?.includes('x'));
    }
    assert.ok(copiedWhileTyping, 'no copy was written while the typing went on');

    // Storage that refuses every copy: said as it happens, each time, and
    // the copy that was there is not left to pass for the work.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('The quota is used up', 'QuotaExceededError');
      };
    });
    const refused = 'No recovery copy of unsaved work could be kept in this browser (The quota is used up); save often.';
    for (const more of [' One.', ' Two.']) {
      await page.evaluate(() => document.getElementById('status').replaceChildren());
      await typeAtEnd(page, more);
      await status(page, refused);
    }
    await noCopies(page);
    // A failed write then says nothing of a copy, in whole sentences.
    await page.evaluate(async () => (await files.root).removeEntry('BRIEFING.TXB'));
    await page.keyboard.press('Control+s');
    await alertSays(page, 'BRIEFING.TXB was not saved');
    const said = await page.getByRole('alert').textContent();
    assert.doesNotMatch(said, /recovery copy is kept/);
    assert.doesNotMatch(said, /\.\./);
    await context.close();
  });

  test('a file refused over unsaved work leaves the work and its copy; a restore keeps a copy throughout', async () => {
    const { context, page } = await pageIn();
    await openWithInput(page, 'BRIEFING.TXB', briefing);
    await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    await typeAtEnd(page, ADDED);
    await copyKept(page, (c) => c.text?.endsWith(ADDED));
    page.once('dialog', (dialog) => dialog.accept());
    await openWithInput(page, 'picture.png', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]));
    await alertSays(page, 'picture.png was not opened');
    assert.ok((await page.locator('#text').inputValue()).endsWith(ADDED), 'the work on screen');
    await copyKept(page, (c) => c.text?.endsWith(ADDED));
    const typed = await page.locator('#text').inputValue();
    await page.close({ runBeforeUnload: false });

    // Restored, and the tab gone the moment the old copy is: the work is
    // offered again all the same.
    let next = (await pageIn(context)).page;
    const offer = next.getByRole('region', { name: 'Recovered work' });
    await offer.getByRole('button', { name: 'Restore' }).click();
    await offer.waitFor({ state: 'hidden' });
    await next.close({ runBeforeUnload: false });
    next = (await pageIn(context)).page;
    const again = next.getByRole('region', { name: 'Recovered work' });
    await again.getByRole('button', { name: 'Restore' }).click();
    await next.locator('#file-name').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
    assert.equal(await next.locator('#text').inputValue(), typed);
    await context.close();
  });

  test('of two tabs is kept apart', async () => {
    const { context, page: one } = await pageIn();
    const two = (await pageIn(context)).page;
    for (const [page, name] of [
      [one, 'one.txt'],
      [two, 'two.txt'],
    ]) {
      await openWithInput(page, name, `Text of ${name}\r\n`);
      await page.locator('#file-name').filter({ hasText: name }).waitFor();
      await typeAtEnd(page, `edited ${name}`);
    }
    await copyKept(one, (c) => c.name === 'one.txt');
    const both = await copyKept(one, (c) => c.name === 'two.txt');
    assert.equal(both.length, 2);
    assert.deepEqual(both.map((c) => c.text).sort(), ['Text of one.txt\nedited one.txt', 'Text of two.txt\nedited two.txt']);
    await one.close({ runBeforeUnload: false });
    await two.close({ runBeforeUnload: false });
    // Each is offered in turn, the one whose copy was written last first:
    // which that is depends on when each tab's timer ran.
    const next = (await pageIn(context)).page;
    const offer = next.getByRole('region', { name: 'Recovered work' });
    await offer.filter({ hasText: /Unsaved work on (one|two)\.txt/ }).waitFor();
    const first = (await offer.textContent()).includes('two.txt') ? 'two' : 'one';
    const other = first === 'two' ? 'one' : 'two';
    await offer.getByRole('button', { name: 'Restore' }).click();
    await offer.filter({ hasText: `Unsaved work on ${other}.txt` }).waitFor();
    assert.match(await next.locator('#text').inputValue(), new RegExp(`edited ${first}\\.txt$`));
    await context.close();
  });
});

// ---- Whole missions ----------------------------------------------------------------

// Runs txbhog with `args`, in a folder of its own holding `files` ([name,
// bytes] each); returns the folder.
function txbhogIn(files, ...commands) {
  const dir = join(work, `run-${++runs}`);
  execFileSync('mkdir', [dir]);
  for (const [name, bytes] of files) {
    writeFileSync(join(dir, name), bytes);
  }
  for (const args of commands) {
    execFileSync(process.env.TXB_TXBHOG, args, { cwd: dir, stdio: 'ignore' });
  }
  return dir;
}

// The files of the folder `name` in the origin-private file system, by name.
const folderFiles = (page, name) =>
  page.evaluate(async (name) => {
    const folder = await (await files.root).getDirectoryHandle(name);
    const all = {};
    for await (const [file, handle] of folder.entries()) {
      all[file] = btoa(String.fromCharCode(...new Uint8Array(await (await handle.getFile()).arrayBuffer())));
    }
    return all;
  }, name);

describe('a whole mission', () => {
  test('is made in a new archive, several files at once, with an entry renamed, as txbhog new and rename make it', async () => {
    const { context, page } = await pageIn();
    const made = [
      ['BRIEF.TXB', briefing],
      ['level01.rdl', Buffer.from([1, 2, 3])],
      ['HELP.TXT', Buffer.from('Help\r\n')],
    ];
    await page.getByRole('button', { name: 'New archive' }).click();
    await page.locator('#archive-heading').filter({ hasText: 'Entries of new.hog' }).waitFor();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Add files…' }).click()]);
    await chooser.setFiles(made.map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer })));
    await page.locator('#text-label').filter({ hasText: 'HELP.TXT' }).waitFor();
    await page.getByLabel(/^Entries of the archive/).selectOption({ index: 1 });
    // A name no entry can have, and one another entry has, whatever the
    // case, are refused as txbhog rename refuses them; then renamed.
    page.once('dialog', (dialog) => dialog.accept('a:b'));
    await page.getByRole('button', { name: 'Rename…' }).click();
    await alertSays(page, '“a:b” cannot be an entry’s name: it holds ":", which no name may. Nothing was changed.');
    page.once('dialog', (dialog) => dialog.accept('brief.txb'));
    await page.getByRole('button', { name: 'Rename…' }).click();
    await alertSays(page, 'Another entry, number 1, has the name “brief.txb” already, whatever the case; nothing was changed.');
    page.once('dialog', (dialog) => dialog.accept('LEVEL01.RDL'));
    await page.getByRole('button', { name: 'Rename…' }).click();
    await page.getByLabel(/^Entries of the archive/).locator('option').filter({ hasText: 'LEVEL01.RDL' }).waitFor();
    await page.evaluate(() => (files.saveAs = 'made.hog'));
    await page.getByRole('button', { name: 'Save archive' }).click();
    await status(page, 'Saved made.hog');
    const dir = txbhogIn(made, ['new', 'a.hog', ...made.map(([name]) => name)], ['rename', 'a.hog', 'level01.rdl', 'LEVEL01.RDL']);
    same(await fileBytes(page, 'made.hog'), readFileSync(join(dir, 'a.hog')), 'as txbhog new and rename');
    assert.ok(!(await unsavedShown(page)));
    // Saved into its file, it has nothing more to save.
    assert.ok(await page.getByRole('button', { name: 'Save archive' }).isDisabled());
    await context.close();
  });

  test('is taken apart by Extract all into the files and list txbhog unpack writes, only into an empty folder', async () => {
    const { context, page } = await pageIn();
    const field = Buffer.from('Odd\0junk\0\0\0\0\0', 'latin1'); // bytes after the NUL
    const apart = Buffer.concat([mission, Buffer.from('BRIEFING.txb\0', 'latin1'), Buffer.from([1, 0, 0, 0]), Buffer.from('b'), field, Buffer.from([2, 0, 0, 0]), Buffer.from('ok'), Buffer.from('CON.TXT\0\0\0\0\0\0', 'latin1'), Buffer.from([0, 0, 0, 0])]);
    await putFile(page, 'apart.hog', apart);
    await openPicked(page, 'apart.hog');
    await page.evaluate(async () => {
      const root = await files.root;
      await (await root.getDirectoryHandle('full', { create: true })).getFileHandle('there', { create: true });
      await root.getDirectoryHandle('out', { create: true });
      globalThis.folderToGive = 'full';
      globalThis.showDirectoryPicker = async () => root.getDirectoryHandle(globalThis.folderToGive);
    });
    await page.getByRole('button', { name: 'Extract all…' }).click();
    await alertSays(page, 'full is not empty: Extract all writes only into a new or an empty folder, and wrote nothing.');
    await page.evaluate(() => (globalThis.folderToGive = 'out'));
    await page.getByRole('button', { name: 'Extract all…' }).click();
    await status(page, 'Extracted 6 entries into out, with txbhog-list.txt');
    const dir = txbhogIn([['a.hog', apart]], ['unpack', 'a.hog', 'out']);
    const written = await folderFiles(page, 'out');
    const wanted = Object.fromEntries(readdirSync(join(dir, 'out')).map((f) => [f, readFileSync(join(dir, 'out', f)).toString('base64')]));
    assert.deepEqual(Object.keys(written).sort(), Object.keys(wanted).sort());
    assert.ok(Object.keys(wanted).some((f) => f.startsWith('txbhog-entry-')), 'some entry is written apart');
    for (const f of Object.keys(wanted)) {
      assert.equal(written[f], wanted[f], f);
    }
    // Each entry written apart is said, as unpack says it.
    const said = await page.locator('#status').textContent();
    assert.match(said, /BRIEFING\.txb was written as txbhog-entry-004\.txb, since another entry has its name, whatever the case/);
    assert.match(said, /CON\.TXT was written as txbhog-entry-006\.TXT, since its name cannot be a file’s/);

    // A damaged archive: the entries before the damage, and the damage kept on screen.
    const damaged = Buffer.concat([mission, Buffer.from('cut.txb\0\0\0\0\0\0', 'latin1'), Buffer.from([64, 0, 0, 0]), Buffer.from('short')]);
    await putFile(page, 'damaged.hog', damaged);
    await openPicked(page, 'damaged.hog');
    await page.evaluate(async () => {
      await (await files.root).getDirectoryHandle('out2', { create: true });
      globalThis.folderToGive = 'out2';
    });
    await page.getByRole('button', { name: 'Extract all…' }).click();
    await status(page, 'Extracted the 3 entries before the damage into out2');
    assert.match(await page.locator('#status').textContent(), /not this one again, since what lies past the damage is lost/);
    await alertSays(page, 'damaged.hog is damaged at byte');
    await context.close();
  });
});

// ---- The list ------------------------------------------------------------------------

test('the list marks an entry edited as soon as its text differs, clears the marks once saved, and counts names', async () => {
  const { context, page } = await pageIn();
  await putFile(page, 'm.hog', archiveOf([['BRIEF.TXB', briefing], ['brief.txb', 'x'], ['Brief.Txb', 'y'], ['other', 'z']]));
  await openPicked(page, 'm.hog');
  const options = page.getByLabel(/^Entries of the archive/).locator('option');
  await page.locator('#text-label').filter({ hasText: 'BRIEF.TXB' }).waitFor();
  assert.match(await options.first().textContent(), /name held 3 times/);
  assert.doesNotMatch(await options.last().textContent(), /held/);
  await typeAtEnd(page, ADDED);
  await options.first().filter({ hasText: 'edited' }).waitFor();
  await page.getByRole('button', { name: 'Save archive' }).click();
  await status(page, 'Saved m.hog');
  assert.doesNotMatch((await options.allTextContents()).join(), /edited/);
  await context.close();
});
