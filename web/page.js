// The page around the game: turns the query string into the game's flags,
// keeps the canvas on the safe area, loads the save folder from IndexedDB
// before the game starts, makes the browser's back the game's back key and
// shows the download. Plain script (no build step); node's tests load the pure
// parts.
'use strict';

// Flags that take no value; every other query key k=v becomes "--k v".
const kBooleanFlags = new Set(['headless', 'log-scenes', 'stats', 'verbose']);

// "?autoplay=playthrough&seed=3&log-scenes=1" -> ["--autoplay", "playthrough",
// "--seed", "3", "--log-scenes"], in query order. A boolean flag given as
// 0/false/no is left out. `defaults` ([name, value] pairs) are prepended unless
// the query names them itself.
function argsFromQuery(search, defaults) {
  const params = new URLSearchParams(search);
  const args = [];
  const named = new Set();
  for (const [key, value] of params) {
    if (!key) continue;
    named.add(key);
    if (kBooleanFlags.has(key)) {
      if (!/^(0|false|no|off)$/i.test(value)) args.push('--' + key);
    } else {
      args.push('--' + key, value);
    }
  }
  const head = [];
  for (const [key, value] of defaults || []) {
    if (!named.has(key)) head.push('--' + key, value);
  }
  return head.concat(args);
}

// Emscripten's status text during the download: "Downloading data... (3/10)".
// Returns the fraction done, or null when the text carries none.
function downloadFraction(text) {
  const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
  if (!m) return null;
  const total = Number(m[2]);
  return total > 0 ? Math.min(1, Number(m[1]) / total) : null;
}

if (typeof module !== 'undefined') module.exports = { argsFromQuery, downloadFraction };

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  const canvas = document.getElementById('canvas');
  const box = document.getElementById('box');
  const bar = document.getElementById('bar');
  const loading = document.getElementById('loading');

  // No page menus, selection, scrolling or zooming over the game. SDL takes its
  // touch and mouse input from the canvas's own listeners.
  const stop = (e) => e.preventDefault();
  for (const type of ['contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'gesturechange', 'dblclick']) {
    document.addEventListener(type, stop, { passive: false });
  }
  document.addEventListener('touchmove', stop, { passive: false });
  document.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { passive: false });

  // The canvas's CSS box is the safe area (CSS does the insets); SDL sizes the
  // drawing buffer from it at devicePixelRatio and the game letterboxes its
  // 9:16 view inside. Whole CSS pixels keep the buffer sharp.
  function fitCanvas() {
    const r = box.getBoundingClientRect();
    const w = Math.max(1, Math.floor(r.width));
    const h = Math.max(1, Math.floor(r.height));
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    return [w, h];
  }
  const [cssW, cssH] = fitCanvas();
  // SDL's backend listens for the window's resize; the canvas must follow first.
  window.addEventListener('resize', fitCanvas, true);
  window.addEventListener('orientationchange', () => setTimeout(fitCanvas, 100));

  // Saves: /data is IndexedDB-backed and filled before main() runs. After that
  // the game writes it through itself (after every store flush and picture
  // save, and when told the page is hidden), so each save learns its own result.
  function mountData() {
    const FS = Module.FS;
    try { FS.mkdir('/data'); } catch (e) { /* already there */ }
    try {
      FS.mount(Module.IDBFS, {}, '/data');
    } catch (e) {
      console.error('web: cannot mount the save folder: ' + e);
      return;
    }
    Module.addRunDependency('slush-data');
    FS.syncfs(true, (err) => {
      if (err) console.error('web: storage load failed: ' + (err.message || err));
      Module.removeRunDependency('slush-data');
    });
  }

  // Hidden: as a phone app sent to the background (pause, flush, write the
  // saves through); shown again: as one brought back.
  function onHidden() {
    if (Module._slush_web_page_hidden) Module._slush_web_page_hidden();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') onHidden();
    else if (Module._slush_web_page_shown) Module._slush_web_page_shown();
  });
  window.addEventListener('pagehide', onHidden);

  // Back: one history entry of our own stands between the game and leaving the
  // page; its pop is the game's back key and is put back at once. Browsers that
  // skip entries pushed without a user gesture get one pushed at the first touch.
  let guardedByGesture = false;
  function guard() { history.pushState({ slush: 1 }, ''); }
  window.addEventListener('popstate', () => {
    if (Module._slush_web_back) Module._slush_web_back();
    guard();
  });
  const firstGesture = () => {
    if (guardedByGesture) return;
    guardedByGesture = true;
    guard();
  };
  for (const type of ['pointerdown', 'touchstart', 'keydown']) {
    window.addEventListener(type, firstGesture, { capture: true, passive: true });
  }

  const defaults = [['data-dir', '/data'], ['size', cssW + 'x' + cssH]];
  var Module = window.Module = {
    canvas,
    arguments: argsFromQuery(location.search, defaults),
    // Every line the game prints, unchanged.
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    preRun: [mountData],
    setStatus: (text) => {
      const f = downloadFraction(text);
      if (f !== null) bar.style.width = (f * 100).toFixed(1) + '%';
    },
    monitorRunDependencies: () => {},
    onRuntimeInitialized: () => {
      loading.hidden = true;
      if (history.state === null || !history.state.slush) guard();
    },
    onAbort: (what) => console.error('web: the game stopped: ' + what),
  };
  window.addEventListener('error', (e) => {
    if (e.message) console.error('web: ' + e.message);
  });

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch((e) => console.error('web: no offline copy: ' + e));
  }
}
