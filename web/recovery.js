// A copy of unsaved work in the browser's own storage (IndexedDB), so that
// a crash, a power cut or a closed lid loses no edit. Each tab of the page
// keeps one copy of its own, under a name it holds a lock on for as long as
// it is open; a copy whose tab is gone is offered to the next page that
// opens. The copy is written after a short pause in typing, and at the
// latest a few seconds after the first change not in it however long the
// typing goes on, and when the page is hidden, never on each key; it is
// removed once the work is saved or discarded. It stays on this computer,
// in this browser.
(function (scope) {
  'use strict';

  const DB = 'txb-recovery';
  const STORE = 'copies';
  const PAUSE = 700;
  // The longest a change waits for its copy, typing or not.
  const LONGEST_WAIT = 2500;
  // Archives larger than this get no copy.
  const LARGEST = 16 << 20;

  // This tab's name: new each time the page loads, so that a reloaded or
  // restarted tab finds the copy it left as one left by a closed tab.
  const tab = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const lockName = (id) => `txb-recovery-${id}`;
  let database = null;
  let timer = 0;
  let pending = null; // () => the copy to write, or null to remove it
  let since = 0; // when the first change not yet in the copy came
  let kept = false; // the last write of a copy worked, and it is there
  // The tab could not take its lock: other tabs may take its copy for a
  // closed tab's, and the copy says so.
  let unlocked = !scope.navigator?.locks;
  const listeners = [];
  const tell = (reason) => listeners.forEach((listener) => listener(reason));
  if (scope.navigator?.locks) {
    scope.navigator.locks.request(lockName(tab), () => new Promise(() => {})).catch((error) => {
      unlocked = true;
      tell(
        `This tab could not take its lock (${error?.message || error?.name || 'no locks'}), so another tab of the page ` +
          'may offer its recovery copy as left by a closed tab.'
      );
    });
  }

  function open() {
    database ??= new Promise((done, fail) => {
      const request = scope.indexedDB.open(DB, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE, { keyPath: 'id' });
      request.onsuccess = () => done(request.result);
      request.onerror = () => fail(request.error);
    });
    return database;
  }

  // Runs `body(store)` in one transaction; resolves with its request's result.
  async function inStore(mode, body) {
    const db = await open();
    return new Promise((done, fail) => {
      const transaction = db.transaction(STORE, mode);
      const request = body(transaction.objectStore(STORE));
      transaction.oncomplete = () => done(request?.result);
      transaction.onerror = () => fail(transaction.error);
      transaction.onabort = () => fail(transaction.error ?? new Error('aborted'));
    });
  }

  // What the page says where the browser's storage fails: no copy `could`
  // be written, or `can` be read.
  const noStorage = (verb, error) =>
    `No recovery copy of unsaved work ${verb} be kept in this browser (${error?.message || error?.name || 'storage is unavailable'}); save often`;

  // No copy could be written: an older one is not left to pass for the
  // work, and the reason is said, each time.
  async function failed(reason) {
    kept = false;
    await inStore('readwrite', (store) => store.delete(tab)).catch(() => {});
    tell(reason);
  }

  // Writes the copy `make()` gives now (null: there is nothing to keep).
  async function write(make) {
    const copy = make();
    try {
      if (copy === null) {
        kept = false;
        await inStore('readwrite', (store) => store.delete(tab));
        return;
      }
      if (copy.size > LARGEST) {
        await failed(`No recovery copy is kept of ${copy.name ?? 'the new text'}: the page keeps copies of archives up to 16 MiB.`);
        return;
      }
      const record = { ...copy, id: tab, savedAt: Date.now(), mayBeLive: unlocked };
      try {
        await inStore('readwrite', (store) => store.put(record));
      } catch (error) {
        // A browser that cannot store a file's handle still keeps the work.
        if (error?.name !== 'DataCloneError' || !record.place) {
          throw error;
        }
        await inStore('readwrite', (store) => store.put({ ...record, place: null }));
      }
      kept = true;
    } catch (error) {
      await failed(noStorage('could', error));
    }
  }

  // Keeps the copy that `make()` gives once typing pauses, or once the
  // first change not in the copy has waited LONGEST_WAIT.
  function keepSoon(make) {
    const now = Date.now();
    pending = make;
    since ||= now;
    clearTimeout(timer);
    timer = setTimeout(keepNow, Math.max(0, Math.min(PAUSE, since + LONGEST_WAIT - now)));
  }

  // Writes the pending copy at once; resolves once it is written.
  function keepNow() {
    clearTimeout(timer);
    const make = pending;
    pending = null;
    since = 0;
    return make ? write(make) : Promise.resolve();
  }

  // Removes this tab's copy, and any pending one.
  function forget() {
    clearTimeout(timer);
    pending = null;
    since = 0;
    return write(() => null);
  }

  // The copies of tabs that are gone, newest first.
  async function left() {
    try {
      const all = (await inStore('readonly', (store) => store.getAll())) ?? [];
      const held = scope.navigator?.locks ? new Set(((await scope.navigator.locks.query()).held ?? []).map((l) => l.name)) : null;
      return all.filter((c) => c.id !== tab && (held === null || !held.has(lockName(c.id)))).sort((a, b) => b.savedAt - a.savedAt);
    } catch (error) {
      tell(noStorage('can', error));
      return [];
    }
  }

  // Removes a copy that another tab left (restored or discarded).
  const drop = (copy) => inStore('readwrite', (store) => store.delete(copy.id)).catch(() => {});

  scope.txbRecovery = {
    keepSoon,
    keepNow,
    forget,
    left,
    drop,
    // `listener(reason)` hears each time a copy could not be kept.
    onUnavailable: (listener) => listeners.push(listener),
    // Whether the copy of the work as it was last written is there.
    kept: () => kept,
    largest: LARGEST,
  };
})(globalThis);
