// HOG archives in the page, in Chromium from file://: archives made here
// byte by byte are opened, listed, edited and saved, and every archive the
// page saves is compared byte for byte with what txbhog (TXB_TXBHOG) makes
// of the same steps.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { browserSession, checkEveryLook, dropFiles, openWithInput, same, save } from './browser.mjs';
import { archiveOf, header } from './made_up.mjs';

const work = mkdtempSync(join(tmpdir(), 'txbtools-archive-page-'));
const { freshPage, watched } = browserSession();
after(() => {
  rmSync(work, { recursive: true, force: true });
  assert.ok(watched.length > 0, 'no page was opened');
  assert.deepEqual(watched.flatMap((w) => w.outside), [], 'requests outside the page');
  assert.deepEqual(watched.flatMap((w) => w.errors), [], 'script errors');
});

// ---- Archives, and what txbhog makes of them ----------------------------------

let runs = 0;
// Runs `txbhog command archive name [file]` on a copy of `archive`, with
// `file` holding `data`, and returns the archive afterwards (or what
// `extract` wrote).
function txbhog(command, archive, name, data) {
  const dir = join(work, `run-${++runs}`);
  execFileSync('mkdir', [dir]);
  const hog = join(dir, 'a.hog');
  writeFileSync(hog, archive);
  const file = join(dir, 'file');
  if (data !== undefined) {
    writeFileSync(file, data);
  }
  const args = command === 'remove' ? [command, hog, name] : [command, hog, name, file];
  execFileSync(process.env.TXB_TXBHOG, args, { stdio: ['ignore', 'ignore', 'ignore'] });
  return readFileSync(command === 'extract' || command === 'unbrief' ? file : hog);
}

const briefing = readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'briefing.txb'));
const oddField = header('Odd.Name', 0);
oddField[10] = 0x6a; // left after the NUL by some tool
const mission = Buffer.concat([
  archiveOf([
    ['BRIEFING.TXB', briefing],
    ['level01.rdl', Buffer.from([0, 1, 2, 3, 0x0a, 0x0d, 0xff])],
    ['Help.Txt', 'Press F1\r\nto fly\r\n'],
  ]),
  oddField.subarray(0, 13),
  Buffer.from([2, 0, 0, 0, 0x44, 0x48]),
]);

const entryList = (page) => page.getByLabel(/^Entries of the archive/);
const opening = async (page, name, bytes) => {
  await openWithInput(page, name, bytes);
  await page.locator('#archive-heading').filter({ hasText: `Entries of ${name}` }).waitFor();
};
const chooseEntry = async (page, index, name) => {
  await entryList(page).selectOption({ index });
  await page.locator('#text-label').filter({ hasText: name }).waitFor();
};
// Clicks `button`, which asks for a file, and gives it one.
async function giveFile(page, button, name, bytes) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: button }).click()]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

// Replaces the entry on screen of `archive`, open in `page`, with its own
// bytes: a change that leaves the archive as it was, so that "Save archive"
// has something to save, and saves the very bytes opened.
async function replacedByItself(page, archive) {
  const name = (await page.locator('#text-label').textContent()).match(/^Text of (.*) in /)[1];
  await giveFile(page, 'Replace from a file…', name, txbhog('extract', archive, name));
  await entryList(page).locator('option').filter({ hasText: `${name} — edited` }).waitFor();
}

// ---- Cases ----------------------------------------------------------------------

describe('an archive', () => {
  test('lists its entries, opens its TXB entry decoded, saves only once changed, and then byte for byte', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    const options = await entryList(page).locator('option').allTextContents();
    assert.deepEqual(options, [
      `BRIEFING.TXB — TXB text, ${briefing.length} bytes`,
      'level01.rdl — not text, 7 bytes',
      'Help.Txt — text, 18 bytes',
      'Odd.Name — not text, 2 bytes',
    ]);
    const decoded = txbhog('unbrief', mission, 'briefing.txb').toString('latin1');
    assert.equal(await page.locator('#text').inputValue(), decoded.replace(/\r\n/g, '\n'));
    // Unchanged, it has nothing to save.
    assert.ok(await page.getByRole('button', { name: 'Save archive' }).isDisabled());
    await page.locator('#text').press('Control+s');
    await page.locator('#status').filter({ hasText: 'Nothing to save: the archive has not changed since it was opened or saved.' }).waitFor();
    await replacedByItself(page, mission);
    const saved = await save(page, 'Save archive');
    assert.equal(saved.name, 'mission.hog');
    same(saved.bytes, mission, 'saved as opened');
    // An entry saved as a file of its own keeps its name, and its case; its
    // saves say that they save the entry.
    assert.equal((await save(page, 'Save entry as TXB…')).name, 'BRIEFING.TXB');
    assert.equal((await save(page, 'Save entry as text…')).name, 'BRIEFING.TXT');
    await chooseEntry(page, 2, 'Help.Txt');
    assert.equal(await page.locator('#text').inputValue(), 'Press F1\nto fly\n');
    await context.close();
  });

  test('a file that starts with DHF opens as an archive whatever its name', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'notes.txt', archiveOf([['a.txt', 'x']]));
    assert.equal(await entryList(page).locator('option').count(), 1);
    await context.close();
  });

  test('an edited entry is marked, and saved as txbhog enbrief saves it', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await page.locator('#text').focus();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('$P An added line.');
    await chooseEntry(page, 2, 'Help.Txt'); // the edit is kept on leaving the entry
    assert.match(await entryList(page).locator('option').first().textContent(), /edited/);
    assert.ok(await page.locator('#unsaved').isVisible());
    assert.equal(await page.evaluate(() => document.title), '*mission.hog — TXB converter');
    const text = Buffer.concat([txbhog('unbrief', mission, 'BRIEFING.TXB'), Buffer.from('$P An added line.')]);
    // Ctrl+S saves the archive, as it came.
    const saved = await save(page, null, 'Control+s');
    assert.equal(saved.name, 'mission.hog');
    same(saved.bytes, txbhog('enbrief', mission, 'BRIEFING.TXB', text), 'edited briefing');
    assert.ok(await page.locator('#unsaved').isHidden());
    assert.match(await page.locator('#save-note').textContent(), new RegExp(`Offered mission\\.hog for download \\(${saved.bytes.length.toLocaleString('en')} bytes\\)`));
    await context.close();
  });

  test('an entry is extracted as it is', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await entryList(page).selectOption({ index: 1 });
    const extracted = await save(page, 'Extract');
    assert.equal(extracted.name, 'level01.rdl');
    same(extracted.bytes, txbhog('extract', mission, 'level01.rdl'), 'extracted');
    await context.close();
  });

  test('an entry is replaced from a file, and a file added, as txbhog put does', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await entryList(page).selectOption({ index: 1 });
    const level = Buffer.from('a new level\0\r\n');
    await giveFile(page, 'Replace from a file…', 'whatever.bin', level);
    let expected = txbhog('put', mission, 'level01.rdl', level);
    same((await save(page, 'Save archive')).bytes, expected, 'replaced');
    await giveFile(page, 'Add files…', 'ENDING.TXB', briefing.subarray(0, 100));
    expected = txbhog('put', expected, 'ENDING.TXB', briefing.subarray(0, 100));
    same((await save(page, 'Save archive')).bytes, expected, 'added');
    // A file of a name the archive holds replaces that entry, keeping its spelling.
    await giveFile(page, 'Add files…', 'help.txt', 'New help');
    expected = txbhog('put', expected, 'help.txt', 'New help');
    same((await save(page, 'Save archive')).bytes, expected, 'added over an entry');
    await context.close();
  });

  test('a file whose name no entry can have is not added', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await giveFile(page, 'Add files…', 'a name far too long.txt', 'x');
    await page.getByRole('alert').filter({ hasText: 'cannot be an entry’s name' }).waitFor();
    assert.ok(await page.getByRole('button', { name: 'Save archive' }).isDisabled(), 'unchanged');
    await context.close();
  });

  test('an entry is removed as txbhog remove removes it', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await entryList(page).selectOption({ index: 2 });
    await page.getByRole('button', { name: 'Remove' }).click();
    assert.equal(await entryList(page).locator('option').count(), 3);
    same((await save(page, 'Save archive')).bytes, txbhog('remove', mission, 'Help.Txt'), 'removed');
    await context.close();
  });

  test('a name held twice is marked, and the first is the one edited, as with txbhog', async () => {
    const twice = archiveOf([['BRIEF.TXB', briefing.subarray(0, 50)], ['other', 'x'], ['brief.txb', briefing.subarray(50, 90)]]);
    const { context, page } = await freshPage();
    await opening(page, 'twice.hog', twice);
    const options = await entryList(page).locator('option').allTextContents();
    assert.match(options[0], /name held twice/);
    assert.match(options[2], /name held twice/);
    assert.doesNotMatch(options[1], /twice/);
    assert.match(await page.locator('#status').textContent(), /Names held more than once: BRIEF\.TXB/);
    await page.locator('#text').fill('Replaced\n');
    await chooseEntry(page, 1, 'other');
    const text = Buffer.from('Replaced\r\n');
    same((await save(page, 'Save archive')).bytes, txbhog('enbrief', twice, 'brief.txb', text), 'the first replaced');
    await context.close();
  });

  test('a damaged archive shows what can be read, extracts it, and is not saved', async () => {
    const damaged = Buffer.concat([archiveOf([['one.txb', 'abc'], ['two.raw', 'xyz']]), header('cut.txb', 99), Buffer.from('ab')]);
    const { context, page } = await freshPage();
    let downloads = 0;
    await opening(page, 'damaged.hog', damaged);
    const alert = page.getByRole('alert');
    assert.match(await alert.textContent(), /damaged at byte 43 \(entry “cut\.txb”\): its size, \d+ bytes, runs past the end of the file/);
    assert.equal(await entryList(page).locator('option').count(), 2);
    await entryList(page).selectOption({ index: 1 });
    same((await save(page, 'Extract')).bytes, Buffer.from('xyz'), 'extracted before the damage');
    page.on('download', () => downloads++);
    await entryList(page).selectOption({ index: 0 });
    await page.locator('#text').fill('changed');
    await page.getByRole('button', { name: 'Save archive' }).click();
    await alert.filter({ hasText: 'cannot be saved' }).waitFor();
    assert.equal(downloads, 0);
    await context.close();
  });

  test('more than 250 entries and names that are not 8.3 are noted', async () => {
    const many = archiveOf([...Array.from({ length: 251 }, (_, i) => [`E${i}.RAW`, 'x']), ['my level.txt', 'y']]);
    const { context, page } = await freshPage();
    await opening(page, 'many.hog', many);
    const status = page.locator('#status');
    await status.filter({ hasText: '252 entries' }).waitFor();
    assert.match(await status.textContent(), /original game loads no more than 250/);
    assert.match(await status.textContent(), /“my level\.txt” is not a DOS 8\.3 name, so the original game will not find the entry\./);
    await replacedByItself(page, many);
    same((await save(page, 'Save archive')).bytes, many, 'saved as opened');
    await context.close();
  });

  test('a character no byte can hold stops a Remove, which says so', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await page.locator('#text').fill('An arrow →');
    await page.getByRole('button', { name: 'Remove' }).click();
    const alert = page.getByRole('alert');
    await alert.filter({ hasText: 'Not removed: one kind of character in the text no byte can hold' }).waitFor();
    assert.match(await alert.textContent(), /then remove again\./);
    assert.doesNotMatch(await alert.textContent(), /Not saved|save again/);
    assert.equal(await entryList(page).locator('option').count(), 4);
    await context.close();
  });

  test('a character no byte can hold stops the save and says where', async () => {
    const { context, page } = await freshPage();
    let downloads = 0;
    page.on('download', () => downloads++);
    await opening(page, 'mission.hog', mission);
    await page.locator('#text').fill('An arrow →');
    await page.getByRole('button', { name: 'Save archive' }).click();
    await page.getByRole('alert').filter({ hasText: 'Not saved' }).waitFor();
    assert.deepEqual(await page.getByRole('alert').locator('li').allTextContents(), ['“→” (U+2192): once, first at line 1, column 10']);
    assert.equal(downloads, 0);
    await context.close();
  });

  test('opening another file asks before an unsaved edit is lost', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await page.locator('#text').fill('An edit\n');
    const asked = new Promise((done) =>
      page.once('dialog', async (dialog) => {
        await dialog.dismiss();
        done(dialog.message());
      })
    );
    await openWithInput(page, 'other.txt', Buffer.from('other'));
    assert.match(await asked, /unsaved changes/);
    assert.equal(await page.locator('#text').inputValue(), 'An edit\n');
    assert.ok(await page.locator('#archive').isVisible());
    page.once('dialog', (dialog) => dialog.accept());
    await openWithInput(page, 'other2.txt', Buffer.from('other'));
    await page.locator('#text-label').filter({ hasText: 'Text of other2.txt' }).waitFor();
    assert.ok(await page.locator('#archive').isHidden());
    await context.close();
  });

  test('movie libraries and Descent 3 archives are refused as what they are', async () => {
    const { context, page } = await freshPage();
    await openWithInput(page, 'movies.mvl', Buffer.from('DMVL\x01\0\0\0', 'latin1'));
    await page.getByRole('alert').filter({ hasText: 'Descent 2 movie library' }).waitFor();
    await openWithInput(page, 'd3.hog', Buffer.from('HOG2\x01\0\0\0', 'latin1'));
    await page.getByRole('alert').filter({ hasText: 'Descent 3 archive' }).waitFor();
    await context.close();
  });

  test('works from the keyboard', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await replacedByItself(page, mission);
    const focused = () => page.evaluate(() => document.activeElement.id);
    await page.locator('#open').focus();
    for (const id of ['save-txb', 'save-text', 'save-archive']) {
      await page.keyboard.press('Tab');
      assert.equal(await focused(), id);
    }
    same((await save(page, null, 'Space')).bytes, mission, 'saved by Space');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'new-archive');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'entries');
    await page.keyboard.press('ArrowDown');
    await page.locator('#text-label').filter({ hasText: 'level01.rdl' }).waitFor();
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'extract');
    same((await save(page, null, 'Enter')).bytes, txbhog('extract', mission, 'level01.rdl'), 'extracted by Enter');
    for (const id of ['replace', 'rename', 'remove', 'add']) {
      await page.keyboard.press('Tab');
      assert.equal(await focused(), id);
    }
    await context.close();
  });

  test('axe-core finds nothing, light and dark, and nothing runs off a 360 px screen', () =>
    checkEveryLook(
      freshPage,
      async (page) => {
        await dropFiles(page, [
          ['mission.hog', mission],
          ['mission.msn', 'name = M\r\nnum_levels = 1\r\nlevel09.rdl\r\n'],
        ]);
        await page.locator('#findings').filter({ hasText: 'level09.rdl' }).waitFor();
      },
      async (page, where, viewport) => {
        // Saving the archive stays on screen on a phone too.
        const box = await page.locator('#save-archive').boundingBox();
        assert.ok(box.y + box.height <= viewport.height, `${where}: Save archive is off screen`);
        // An entry's marks come before its size, and fit the list's width
        // for the longest name, so that a narrow list cuts only the size.
        const option = await page.getByLabel(/^Entries of the archive/).locator('option').first().textContent();
        assert.match(option, / — [^,]*text, \d+ bytes$|— not text, \d+ bytes$/);
        const room = await page.getByLabel(/^Entries of the archive/).evaluate((list) => {
          const style = getComputedStyle(list);
          const canvas = document.createElement('canvas').getContext('2d');
          canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
          const inside = list.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          return inside - canvas.measureText('WWWWWWWW.WWW — edited, name held twice').width;
        });
        assert.ok(room >= 0, `${where}: the marks of an entry run ${-room} px past the list`);
      }
    ));
});

// ---- Missions --------------------------------------------------------------------

// What `txbhog check` says of the mission file `name` holding `text` beside
// the archive `hogName` holding `archive`: its lines, and its status.
function txbhogCheck(name, text, hogName, archive) {
  const dir = join(work, `run-${++runs}`);
  execFileSync('mkdir', [dir]);
  writeFileSync(join(dir, hogName), archive);
  writeFileSync(join(dir, name), text);
  const ran = spawnSync(process.env.TXB_TXBHOG, ['check', name], { cwd: dir, encoding: 'latin1' });
  return ran.stderr.split('\n').filter((l) => l !== '');
}

describe('a mission file', () => {
  const msn = [
    'name = Vesta Deep',
    'type = normal',
    'briefing = brief',
    'num_levels = 2',
    'level01.rdl',
    'level02.rdl',
    'num_secrets = 1',
    'levels1.rdl,3',
    '',
  ].join('\r\n');
  // txbhog check's "m.msn:LINE: words" as the page shows it.
  const asShown = (line) => line.replace(/^[^:]+:(\d+): (warning: )?(.*)$/, (_, n, warning, words) => `Line ${n}${warning ? ', a warning' : ''}: ${words}${words.endsWith('?') ? '' : '.'}`);

  test('dropped with its archive shows txbhog check’s findings, each with its line, and follows the entries', async () => {
    const { context, page } = await freshPage();
    await dropFiles(page, [
      ['mission.hog', mission],
      ['mission.msn', msn],
    ]);
    await page.locator('#mission-heading').filter({ hasText: 'Mission file mission.msn (Descent 1)' }).waitFor();
    const said = txbhogCheck('mission.msn', msn, 'mission.hog', mission);
    assert.ok(said.length >= 3, said.join('\n'));
    const findings = page.locator('#findings li');
    await findings.first().waitFor();
    // Each finding once, as txbhog check says it.
    const shown = await findings.allTextContents();
    assert.deepEqual(shown, said.filter((l) => !/: Warning: /.test(l)).map(asShown));
    // A file added to the archive is no longer missing.
    await dropFiles(page, [['level02.rdl', 'x']], '#entries');
    await entryList(page).locator('option').filter({ hasText: 'level02.rdl' }).waitFor();
    await page.locator('#findings').filter({ hasNotText: 'level02.rdl is not in the archive' }).waitFor();
    // And the mission file opens as text to edit.
    page.once('dialog', (dialog) => dialog.accept());
    await page.getByRole('button', { name: 'Edit mission.msn as text' }).click();
    await page.locator('#text-label').filter({ hasText: 'Text of mission.msn' }).waitFor();
    assert.match(await page.locator('#text').inputValue(), /^name = Vesta Deep\n/);
    await context.close();
  });

  test('naming another archive with hog =, it is not said to load as written', async () => {
    const { context, page } = await freshPage();
    await dropFiles(page, [
      ['mission.hog', mission],
      ['m.msn', 'name = M\r\nhog = other.hog\r\nnum_levels = 1\r\nlevel01.rdl\r\n'],
    ]);
    const findings = page.locator('#findings');
    await findings.filter({ hasText: 'other.hog, which is not the one open' }).waitFor();
    assert.doesNotMatch(await findings.textContent(), /loads as written/);
    await context.close();
  });

  test('several files dropped onto the list are planned as txbhog put plans them: every refusal, replacement and warning said', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    await dropFiles(page, [['a:b.txt', 'x'], ['fine.txt', 'y'], ['much-too-long.txt', 'z'], ['HELP.TXT', 'w'], ['help.txt', 'v'], ['日本.txt', 'j']], '#entries');
    await page.getByRole('alert').filter({ hasText: 'Nothing was added.' }).waitFor();
    const alert = await page.getByRole('alert').textContent();
    assert.match(alert, /“a:b\.txt” cannot be an entry’s name: it holds ":", which no name may\./);
    assert.match(alert, /“much-too-long\.txt” cannot be an entry’s name: it is longer than 12 bytes\./);
    assert.match(alert, /“help\.txt” has the name of “HELP\.TXT”, whatever the case/);
    // A name beyond Latin-1 is refused for what it is, once: not as a name held twice.
    assert.match(alert, /“日本\.txt” cannot be an entry’s name: it holds a character beyond U\+00FF/);
    assert.doesNotMatch(alert, /“日本\.txt” has the name/);
    assert.match(alert, /Rename those files, then add them again\.$/);
    assert.equal(await entryList(page).locator('option').count(), 4);
    await dropFiles(page, [['fine.txt', 'y'], ['help.txt', 'Read me\r\n'], ['abcdefghi.tx', 'z']], '#entries');
    await page.locator('#text-label').filter({ hasText: 'abcdefghi.tx' }).waitFor();
    const status = await page.locator('#status').textContent();
    assert.match(status, /Added 2 files and replaced 1 entry: fine\.txt, help\.txt, abcdefghi\.tx\./);
    assert.match(status, /Help\.Txt replaced: it held 18 bytes\./);
    assert.match(status, /abcdefghi\.tx is not a DOS 8\.3 name/);
    const bytes = (await save(page, 'Save archive')).bytes;
    same(bytes, txbhog('put', txbhog('put', txbhog('put', mission, 'fine.txt', 'y'), 'help.txt', 'Read me\r\n'), 'abcdefghi.tx', 'z'), 'as three puts');
    await context.close();
  });

  test('plain text for a .txb entry is refused as txbhog put refuses it, and encoded as TXB in one step', async () => {
    const { context, page } = await freshPage();
    await opening(page, 'mission.hog', mission);
    const text = 'The mines are quiet.\r\n';
    await dropFiles(page, [['end.txb', text]], '#entries');
    await page.getByRole('alert').filter({ hasText: 'holds plain text, which the game would show scrambled' }).waitFor();
    assert.equal(await entryList(page).locator('option').count(), 4);
    await page.getByRole('alert').getByRole('button', { name: 'Encode as TXB' }).click();
    await page.locator('#text-label').filter({ hasText: 'end.txb' }).waitFor();
    // Replace from a file the same: asked, then encoded.
    await chooseEntry(page, 0, 'BRIEFING.TXB');
    await giveFile(page, 'Replace from a file…', 'new briefing.txt', text);
    await page.getByRole('alert').filter({ hasText: 'holds plain text, which the game would show scrambled in BRIEFING.TXB' }).waitFor();
    await page.getByRole('alert').getByRole('button', { name: 'Encode as TXB' }).click();
    await page.getByRole('alert').filter({ hasText: 'Not replaced yet' }).waitFor({ state: 'hidden' });
    const bytes = (await save(page, 'Save archive')).bytes;
    same(bytes, txbhog('enbrief', txbhog('enbrief', mission, 'end.txb', text), 'BRIEFING.TXB', text), 'as txbhog enbrief twice');
    await context.close();
  });

  test('past the 250 entries the game loads, files are added with the warning txbhog put gives', async () => {
    const full = archiveOf(Array.from({ length: 250 }, (_, i) => [`E${i}.RAW`, 'x']));
    const { context, page } = await freshPage();
    await opening(page, 'full.hog', full);
    await dropFiles(page, [['E1.RAW', 'replaced'], ['NEW.RAW', 'new']], '#entries');
    await entryList(page).locator('option').nth(250).waitFor();
    assert.match(await page.locator('#status').textContent(), /The archive now holds 251 entries, and the original game loads no more than 250/);
    same((await save(page, 'Save archive')).bytes, txbhog('put', txbhog('put', full, 'E1.RAW', 'replaced'), 'NEW.RAW', 'new'), 'as two puts');
    await context.close();
  });
});

test('a new archive with a refusal said: axe-core finds nothing, and nothing runs off a 360 px screen', () =>
  checkEveryLook(freshPage, async (page) => {
    await page.getByRole('button', { name: 'New archive' }).click();
    await page.locator('#archive-heading').filter({ hasText: 'Entries of new.hog' }).waitFor();
    await dropFiles(page, [['a name too long.txt', 'x']], '#entries');
    await page.getByRole('alert').filter({ hasText: 'Nothing was added.' }).waitFor();
  }));

test('the bundled mission opens and saves byte for byte', async () => {
  const bundled = readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'mission.hog'));
  const { context, page } = await freshPage();
  await opening(page, 'mission.hog', bundled);
  await replacedByItself(page, bundled);
  same((await save(page, 'Save archive')).bytes, bundled, 'bundled mission');
  await context.close();
});
