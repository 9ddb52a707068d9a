// A copy of unsaved work in the browser's own storage (IndexedDB), so that
// a crash, a power cut or a closed lid loses no edit. Each tab of the page
// keeps one copy of its own, under a name it holds a lock on for as long as
// it is open; a copy whose tab is gone is offered to the next page that
// opens. The copy is written after a short pause in typing and when the
// page is hidden, never on each key, and removed once the work is saved or
// discarded. It stays on this computer, in this browser.
(function (scope) {
  'use strict';

  const DB = 'txb-recovery';
  const STORE = 'copies';
  const PAUSE = 700;
  // Archives larger than this get no copy.
  const LARGEST = 16 << 20;

  // This tab's name: new each time the page loads, so that a reloaded or
  // restarted tab finds the copy it left as one left by a closed tab.
  const tab = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const lockName = (id) => `txb-recovery-${id}`;
  if (scope.navigator?.locks) {
    scope.navigator.locks.request(lockName(tab), () => new Promise(() => {})).catch(() => {});
  }

  let database = null;
  let broken = null; // why no copy can be kept, once that is known
  let timer = 0;
  let pending = null; // () => the copy to write, or null to remove it
  const listeners = [];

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

  function giveUp(reason) {
    if (broken === null) {
      broken = reason;
      listeners.forEach((listener) => listener(reason));
    }
  }

  // Writes the copy `make()` gives now (null: there is nothing to keep).
  async function write(make) {
    const copy = make();
    try {
      if (copy === null) {
        await inStore('readwrite', (store) => store.delete(tab));
        return;
      }
      if (copy.size > LARGEST) {
        await inStore('readwrite', (store) => store.delete(tab));
        giveUp(`No recovery copy is kept of ${copy.name}: the page keeps copies of archives up to 16 MiB.`);
        return;
      }
      const record = { ...copy, id: tab, savedAt: Date.now() };
      try {
        await inStore('readwrite', (store) => store.put(record));
      } catch (error) {
        // A browser that cannot store a file's handle still keeps the work.
        if (error?.name !== 'DataCloneError' || !record.place) {
          throw error;
        }
        await inStore('readwrite', (store) => store.put({ ...record, place: null }));
      }
    } catch (error) {
      giveUp(
        `No recovery copy of unsaved work can be kept in this browser (${error?.message || error?.name || 'storage is unavailable'}). ` +
          'Save often.'
      );
    }
  }

  // Keeps the copy that `make()` gives once typing pauses.
  function keepSoon(make) {
    pending = make;
    clearTimeout(timer);
    timer = setTimeout(keepNow, PAUSE);
  }

  // Writes the pending copy at once; resolves once it is written.
  function keepNow() {
    clearTimeout(timer);
    const make = pending;
    pending = null;
    return make ? write(make) : Promise.resolve();
  }

  // Removes this tab's copy, and any pending one.
  function forget() {
    clearTimeout(timer);
    pending = null;
    return write(() => null);
  }

  // The copies of tabs that are gone, newest first.
  async function left() {
    try {
      const all = (await inStore('readonly', (store) => store.getAll())) ?? [];
      const held = scope.navigator?.locks ? new Set(((await scope.navigator.locks.query()).held ?? []).map((l) => l.name)) : null;
      return all.filter((c) => c.id !== tab && (held === null || !held.has(lockName(c.id)))).sort((a, b) => b.savedAt - a.savedAt);
    } catch (error) {
      giveUp(`No recovery copy of unsaved work can be kept in this browser (${error?.message || 'storage is unavailable'}). Save often.`);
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
    // `listener(reason)` hears once that no copy can be kept.
    onUnavailable: (listener) => listeners.push(listener),
    largest: LARGEST,
  };
})(globalThis);
