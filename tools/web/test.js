// Browser tests of the built page, in Debian's chromium driven over the
// DevTools protocol (puppeteer-core), against tools/web/serve.js on 127.0.0.1.
//   node test.js --site build-web/site --desktop DIR [--out DIR] [--only a,b] [--view WxH]
// DIR (--desktop) holds the desktop build's run of the same play-through:
// shots/NNN-Scene.png, data/prefs.json (tools/web/test.sh makes it).
// Cases:
//   playthrough  the whole --autoplay playthrough (--view, 1080x1920): no error line,
//                every scene's screenshot against the desktop's, fps per scene,
//                then a reload on the same profile (start counter 2, the levels
//                kept), the browser's back kept in the page, and an offline reload
//   throttled    the same play-through under 4x CPU throttling: fps per scene
//   viewports    home and cup decoration at 1080x2340, 1536x2048 (and a notched
//                phone's safe-area insets where the protocol can set them)
//   touch        protocol touch input, phone viewport at device scale factor 3:
//                Play, then paint strokes on the cup
// Prints one line per check and a JSON summary at the end; exit 1 on a failure.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { createServer, listen } = require('./serve.js');

const kPlayQuery = 'autoplay=playthrough&seed=3&fixed-dt=0.0166667&log-scenes=1';
const kDoneLine = /autoplay: plan playthrough done/;
const kFailLine = /^\[error\]/;

function parseArgs(argv) {
  const o = { out: 'build-web/test', only: null, shots: null, view: [1080, 1920] };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i];
    const v = () => argv[++i];
    if (k === '--site') o.site = v();
    else if (k === '--desktop') o.desktop = v();
    else if (k === '--out') o.out = v();
    else if (k === '--only') o.only = new Set(v().split(','));
    else if (k === '--shots') o.shots = v();
    else if (k === '--view') o.view = v().split('x').map(Number);
    else throw new Error('unknown argument ' + k);
  }
  if (!o.site) throw new Error('--site DIR is needed');
  return o;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

const results = [];
let failed = 0;
function check(name, ok, detail) {
  results.push({ name, ok, detail });
  if (!ok) failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  return ok;
}

async function launch(profile) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    // WebGL on the software rasteriser (there is no GPU here).
    '--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir: profile, args,
    defaultViewport: null, protocolTimeout: 20 * 60 * 1000,
  });
}

// A page that records every console line with the page's clock and frame
// count (requestAnimationFrame ticks, which drive the game's frames).
async function openPage(browser, viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(() => {
    window.__frames = 0;
    const tick = () => { window.__frames++; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    window.__lines = [];
    for (const k of ['log', 'error', 'warn']) {
      const orig = console[k].bind(console);
      console[k] = (...a) => {
        window.__lines.push([performance.now(), window.__frames, a.join(' ')]);
        orig(...a);
      };
    }
  });
  const log = { lines: [], errors: [] };
  page.on('console', (m) => {
    const t = m.text();
    log.lines.push(t);
    if (kFailLine.test(t) || t.startsWith('web: ')) log.errors.push(t);
  });
  page.on('pageerror', (e) => log.errors.push('pageerror: ' + e.message));
  page.log = log;
  return page;
}

async function waitLine(page, re, ms) {
  const t0 = Date.now();
  for (;;) {
    const hit = page.log.lines.find((l) => re.test(l));
    if (hit) return hit;
    if (Date.now() - t0 > ms) return null;
    await new Promise((r) => setTimeout(r, 200));
  }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Frames per second between scene lines: [{scene, seconds, fps}].
async function fpsPerScene(page) {
  const lines = await page.evaluate(() => window.__lines.filter((l) => /^scene /.test(l[2])));
  const end = await page.evaluate(() => [performance.now(), window.__frames]);
  const out = [];
  for (let i = 0; i < lines.length; i++) {
    const [t, f, text] = lines[i];
    const [t1, f1] = i + 1 < lines.length ? lines[i + 1] : end;
    const scene = text.split(' ')[1];
    if (scene === 'TransitionScene' || t1 - t < 500) continue;
    out.push({ scene, seconds: +((t1 - t) / 1000).toFixed(1), fps: +((f1 - f) * 1000 / (t1 - t)).toFixed(1) });
  }
  return out;
}

// Per-channel differences of two PNGs (data URLs), measured in the page.
async function comparePngs(page, a, b) {
  return page.evaluate(async (a, b) => {
    const load = async (u) => { const i = new Image(); i.src = u; await i.decode(); return i; };
    const [ia, ib] = [await load(a), await load(b)];
    if (ia.width !== ib.width || ia.height !== ib.height) return { size: [ia.width, ia.height, ib.width, ib.height] };
    const px = (img) => {
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height).data;
    };
    const [pa, pb] = [px(ia), px(ib)];
    const hist = new Uint32Array(256);
    let sum = 0;
    for (let i = 0; i < pa.length; i += 4) {
      let m = 0;
      for (let c = 0; c < 3; c++) { const d = Math.abs(pa[i + c] - pb[i + c]); sum += d; if (d > m) m = d; }
      hist[m]++;
    }
    const n = pa.length / 4;
    let acc = 0, p99 = 0;
    for (let d = 0; d < 256; d++) { acc += hist[d]; if (acc >= 0.99 * n) { p99 = d; break; } }
    let over = 0;
    for (let d = 33; d < 256; d++) over += hist[d];
    return { mean: +(sum / (n * 3)).toFixed(2), p99, over32: +(100 * over / n).toFixed(2) };
  }, a, b);
}

const dataUrl = (buf) => 'data:image/png;base64,' + buf.toString('base64');

async function readGameFile(page, file) {
  return page.evaluate((f) => {
    try { return Module.FS.readFile(f, { encoding: 'utf8' }); } catch (e) { return null; }
  }, file);
}

// ---------------------------------------------------------------------------

async function casePlaythrough(o, base, summary) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'slush-web-profile-'));
  const browser = await launch(profile);
  try {
    const page = await openPage(browser, { width: o.view[0], height: o.view[1], deviceScaleFactor: 1 });
    const t0 = Date.now();
    const sent0 = o.server.bytesSent;
    await page.goto(`${base}?${kPlayQuery}&screenshot-dir=/shots`, { waitUntil: 'load' });
    // Pictures of the page at moments of the play (for people, not compared):
    // the step's log line, then a delay into it.
    const moments = [
      ['home', /^scene HomeScene/, 2000], ['cup-decoration', /autoplay: tap .*PopUpFingerPainting.*ButtonAccept/, 1500],
      ['pouring', /autoplay: hold SelectFlavor\/.*HandleBG/, 6000], ['drinking', /autoplay: hold DrinkSlush\//, 4000],
    ];
    const pictures = (async () => {
      for (const [name, re, delay] of moments) {
        if (!(await waitLine(page, re, 10 * 60 * 1000))) return;
        await sleep(delay);
        fs.writeFileSync(path.join(o.out, `page-${name}.png`), await page.screenshot({ type: 'png' }));
      }
    })().catch((e) => console.log('web test: picture not taken: ' + e.message));
    const done = await waitLine(page, new RegExp(kDoneLine.source + '|autoplay: FAILED'), 15 * 60 * 1000);
    const wall = (Date.now() - t0) / 1000;
    await pictures;
    fs.writeFileSync(path.join(o.out, 'playthrough-log.txt'), page.log.lines.join('\n') + '\n');
    // The same seeded run: the same scenes in the same order as on desktop, at
    // nearly the same game times. Not the same frames: emscripten's libm
    // (musl) and glibc's differ in the last bits of sin/cos/atan2, which moves
    // physics and the bot's "settled" checks by some frames (measured, the
    // same on every run and machine: 2 frames by the cup decoration; by the
    // end 0.5 s at 1080x1920, 2.0 s at 540x960).
    if (o.desktop) {
      const scenes = (ls) => ls.filter((l) => /^scene /.test(l)).map((l) => l.split(' '));
      const desk = scenes(fs.readFileSync(path.join(o.desktop, 'log.txt'), 'utf8').split('\n'));
      const web = scenes(page.log.lines);
      const same = web.length === desk.length && web.every((w, i) => w[1] === desk[i][1]);
      const drift = same ? Math.max(...web.map((w, i) => Math.abs(parseFloat(w[2].slice(2)) - parseFloat(desk[i][2].slice(2))))) : Infinity;
      summary.sceneTimeDrift = drift;
      check('the scenes in the desktop run\'s order, each within 3 s of its game time', same && drift <= 3,
        same ? `largest drift ${drift.toFixed(3)} s` : `web ${web.map((w) => w[1]).join(' ')} / desktop ${desk.map((w) => w[1]).join(' ')}`);
    }
    check('play-through runs to its end in the page', done && kDoneLine.test(done), done || 'timed out');
    check('no error line in the play-through', page.log.errors.length === 0, page.log.errors.slice(0, 5).join(' | '));
    summary.playthroughSeconds = +wall.toFixed(1);
    // Everything the first visit downloaded, compressed as served: the page,
    // its script, wasm and data, and the service worker filling its cache
    // (which revalidates what the page already has).
    await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready);
    await sleep(1000);
    summary.firstVisitBytes = o.server.bytesSent - sent0;
    check('first visit downloads at most 8 MB as served', summary.firstVisitBytes <= 8e6,
      (summary.firstVisitBytes / 1e6).toFixed(2) + ' MB');
    summary.fps = await fpsPerScene(page);
    summary.renderer = await page.evaluate(() => {
      const g = document.createElement('canvas').getContext('webgl');
      return g ? 'webgl' : 'no webgl';
    });

    // Every scene's screenshot (written by the game into its file system,
    // at the same moment of the run as on desktop) against the desktop one.
    const names = await page.evaluate(() => { try { return Module.FS.readdir('/shots').filter((n) => n.endsWith('.png')).sort(); } catch (e) { return []; } });
    const shotsOut = path.join(o.out, 'web-shots');
    fs.mkdirSync(shotsOut, { recursive: true });
    const cmp = [];
    for (const n of names) {
      const b64 = await page.evaluate((n) => {
        const d = Module.FS.readFile('/shots/' + n);
        let s = '';
        for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return btoa(s);
      }, n);
      const buf = Buffer.from(b64, 'base64');
      fs.writeFileSync(path.join(shotsOut, n), buf);
      const desk = o.desktop && path.join(o.desktop, 'shots', n);
      if (desk && fs.existsSync(desk)) cmp.push({ shot: n, ...(await comparePngs(page, dataUrl(buf), dataUrl(fs.readFileSync(desk)))) });
      else cmp.push({ shot: n, missing: 'no desktop shot' });
    }
    summary.screenshots = cmp;
    const deskNames = o.desktop ? fs.readdirSync(path.join(o.desktop, 'shots')).filter((n) => n.endsWith('.png')).sort() : [];
    // Without --desktop (a measurement run) the shots are kept, not compared.
    if (o.desktop) check('the same scene screenshots as the desktop run', JSON.stringify(names) === JSON.stringify(deskNames),
      `web ${names.length} [${names.join(' ')}], desktop ${deskNames.length}`);
    // WebGL (SwiftShader) and SDL's software renderer filter and blend the
    // same sprites a little differently (edges, scaled SVG rasters, gradients),
    // and a scene's moving parts stand a few frames apart (above): whole-frame
    // means stay small, edge pixels do not (measured: mean <= 2.8/255, <= 3.4%
    // of pixels off by more than 32 at 540x960, <= 2% at 1080x1920). A wrong
    // frame (another scene or state, a missing layer, a shifted layout)
    // measured mean >= 14 and >= 15% off.
    for (const c of o.desktop ? cmp : []) {
      const ok = c.mean !== undefined && c.mean <= 5 && c.over32 <= 6;
      check(`screenshot ${c.shot} near the desktop's (mean <= 5/255, <= 6% of pixels off by > 32)`, ok,
        JSON.stringify(c));
    }

    // The store the play-through left, as the page's file system has it.
    const prefs = JSON.parse((await readGameFile(page, '/data/prefs.json')) || '{}');
    summary.prefsAfterPlay = prefs;
    if (o.desktop) {
      const desk = JSON.parse(fs.readFileSync(path.join(o.desktop, 'data', 'prefs.json'), 'utf8'));
      check('levels (Data2) as the desktop run left them', prefs.Data2 === desk.Data2, `web ${prefs.Data2}, desktop ${desk.Data2}`);
    }
    // The game writes its saves through to IndexedDB, then says it has ended.
    const exit = await waitLine(page, /^slush: exit \d+/, 30000);
    check('the game ends with exit 0 after its last save', exit === 'slush: exit 0', exit || 'no exit line');

    // A reload on the same profile: the saves come back from IndexedDB.
    page.log.lines.length = 0;
    page.log.errors.length = 0;
    await page.goto(`${base}?log-scenes=1`, { waitUntil: 'load' });
    const started = await waitLine(page, /appStartedNumber \d+/, 60000);
    check('reload: start counter at 2', started === 'appStartedNumber 2' || /appStartedNumber 2$/.test(started || ''), started || 'no line');
    const home = await waitLine(page, /^scene HomeScene/, 60000);
    const prefs2 = JSON.parse((await readGameFile(page, '/data/prefs.json')) || '{}');
    check('reload: the levels the play-through left', prefs2.Data2 === prefs.Data2 && !!prefs.Data2, `after reload ${prefs2.Data2}`);
    summary.prefsAfterReload = prefs2;

    // Back: the game's back key, and the page stays.
    if (home) {
      await sleep(3000);
      const url = page.url();
      const before = page.log.lines.length;
      await page.evaluate(() => history.back());
      await sleep(1500);
      await page.evaluate(() => history.back());
      await sleep(1500);
      check('browser back stays in the page', page.url() === url && (await page.evaluate(() => !!window.Module)), page.url());
      summary.backLines = page.log.lines.slice(before).filter((l) => !/^\[info\] get/.test(l)).slice(0, 6);
    }
    check('no error line after the reload', page.log.errors.length === 0, page.log.errors.slice(0, 5).join(' | '));

    // Offline: the service worker has every file.
    await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready);
    await page.setOfflineMode(true);
    page.log.lines.length = 0;
    let offlineOk = false;
    try {
      await page.goto(`${base}?log-scenes=1`, { waitUntil: 'load', timeout: 60000 });
      offlineOk = !!(await waitLine(page, /^scene HomeScene/, 60000));
    } catch (e) { /* fails below */ }
    check('works offline after the first visit', offlineOk);
    await page.setOfflineMode(false);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function caseThrottled(o, base, summary) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'slush-web-profile-'));
  const browser = await launch(profile);
  try {
    const page = await openPage(browser, { width: o.view[0], height: o.view[1], deviceScaleFactor: 1 });
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(`${base}?${kPlayQuery}`, { waitUntil: 'load' });
    const done = await waitLine(page, new RegExp(kDoneLine.source + '|autoplay: FAILED'), 25 * 60 * 1000);
    check('play-through at 4x CPU throttling runs to its end', done && kDoneLine.test(done), done || 'timed out');
    check('no error line at 4x CPU throttling', page.log.errors.length === 0, page.log.errors.slice(0, 5).join(' | '));
    summary.fpsThrottled4x = await fpsPerScene(page);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// The canvas fills the safe area, its buffer is css * devicePixelRatio, and
// the game's 9:16 view lies wholly inside it: centred, touching two opposite
// sides, bars (black) only on the other axis.
async function layoutOf(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { css: [r.left, r.top, r.width, r.height], buffer: [c.width, c.height], dpr: devicePixelRatio,
      viewport: [innerWidth, innerHeight] };
  });
}

async function contentBox(page, png) {
  return page.evaluate(async (u) => {
    const i = new Image(); i.src = u; await i.decode();
    const c = new OffscreenCanvas(i.width, i.height);
    const g = c.getContext('2d');
    g.drawImage(i, 0, 0);
    const d = g.getImageData(0, 0, i.width, i.height).data;
    const lit = (x, y) => { const k = 4 * (y * i.width + x); return d[k] + d[k + 1] + d[k + 2] > 24; };
    let x0 = i.width, x1 = -1, y0 = i.height, y1 = -1;
    for (let y = 0; y < i.height; y += 2) for (let x = 0; x < i.width; x += 2) {
      if (lit(x, y)) { if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y; }
    }
    return { w: i.width, h: i.height, box: [x0, y0, x1 + 2, y1 + 2] };
  }, dataUrl(png));
}

async function caseViewports(o, base, summary) {
  const shapes = [
    { name: '1080x2340', viewport: { width: 1080, height: 2340, deviceScaleFactor: 1 } },
    { name: '1536x2048', viewport: { width: 1536, height: 2048, deviceScaleFactor: 1 } },
    { name: '1080x1920', viewport: { width: 1080, height: 1920, deviceScaleFactor: 1 } },
    // A notched 19.5:9 phone: the canvas must stay inside the insets.
    { name: '393x852@3-notch', viewport: { width: 393, height: 852, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      insets: { top: 59, bottom: 34, left: 0, right: 0 } },
  ];
  summary.viewports = [];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'slush-web-profile-'));
  const browser = await launch(profile);
  try {
    for (const s of shapes) {
      const page = await openPage(browser, s.viewport);
      if (s.insets) {
        const cdp = await page.createCDPSession();
        try {
          await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: s.insets });
        } catch (e) {
          check(`${s.name}: safe-area insets emulated`, true, 'protocol has no setSafeAreaInsetsOverride here; skipped');
          await page.close();
          continue;
        }
      }
      await page.goto(`${base}?${kPlayQuery}&data-dir=/tmp/d`, { waitUntil: 'load' });
      const rec = { name: s.name };
      for (const scene of ['HomeScene', 'CupDecoration']) {
        const hit = await waitLine(page, new RegExp('^scene ' + scene), 90000);
        if (!check(`${s.name}: reaches ${scene}`, !!hit)) continue;
        await sleep(scene === 'HomeScene' ? 2500 : 4000);  // past the transition's zoom
        const png = await page.screenshot({ type: 'png' });
        const file = path.join(o.out, `view-${s.name}-${scene}.png`);
        fs.writeFileSync(file, png);
        const lay = await layoutOf(page);
        const cb = await contentBox(page, png);
        const [vw, vh] = lay.viewport;
        const ins = s.insets || { top: 0, bottom: 0, left: 0, right: 0 };
        const cssOk = Math.abs(lay.css[0] - ins.left) <= 1 && Math.abs(lay.css[1] - ins.top) <= 1 &&
          Math.abs(lay.css[2] - (vw - ins.left - ins.right)) <= 1 && Math.abs(lay.css[3] - (vh - ins.top - ins.bottom)) <= 1;
        const bufOk = Math.abs(lay.buffer[0] - Math.floor(lay.css[2]) * lay.dpr) <= lay.dpr &&
          Math.abs(lay.buffer[1] - Math.floor(lay.css[3]) * lay.dpr) <= lay.dpr;
        check(`${s.name} ${scene}: canvas fills the safe area at devicePixelRatio`, cssOk && bufOk, JSON.stringify(lay));
        // The 9:16 view: expected size inside the canvas box (in screenshot pixels).
        const k = cb.w / vw;
        const bx = lay.css[0] * k, by = lay.css[1] * k, bw = lay.css[2] * k, bh = lay.css[3] * k;
        const vw916 = Math.min(bw, bh * 9 / 16), vh916 = vw916 * 16 / 9;
        const ex = [bx + (bw - vw916) / 2, by + (bh - vh916) / 2, bx + (bw + vw916) / 2, by + (bh + vh916) / 2];
        const tol = 0.02 * Math.max(cb.w, cb.h);
        const inside = cb.box[0] >= ex[0] - 4 && cb.box[1] >= ex[1] - 4 && cb.box[2] <= ex[2] + 4 && cb.box[3] <= ex[3] + 4;
        const fills = cb.box.every((v, i) => Math.abs(v - ex[i]) <= tol);
        check(`${s.name} ${scene}: the whole 9:16 view is drawn inside the canvas, unstretched`, inside && fills,
          `drawn ${cb.box.map(Math.round)}, expected ${ex.map(Math.round)}`);
        rec[scene] = { drawn: cb.box, expected: ex.map(Math.round), file };
      }
      check(`${s.name}: no error line`, page.log.errors.length === 0, page.log.errors.slice(0, 3).join(' | '));
      summary.viewports.push(rec);
      await page.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function caseTouch(o, base, summary) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'slush-web-profile-'));
  const browser = await launch(profile);
  try {
    const vp = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    const page = await openPage(browser, vp);
    const cdp = await page.createCDPSession();
    await page.goto(`${base}?log-scenes=1`, { waitUntil: 'load' });
    check('touch: home screen', !!(await waitLine(page, /^scene HomeScene/, 90000)));
    await sleep(4000);
    // Points are fractions of the game's 9:16 view, from its top-left.
    const lay = await layoutOf(page);
    const [bx, by, bw, bh] = lay.css;
    const w = Math.min(bw, bh * 9 / 16), h = w * 16 / 9;
    const at = (fx, fy) => ({ x: bx + (bw - w) / 2 + fx * w, y: by + (bh - h) / 2 + fy * h, id: 1, radiusX: 6, radiusY: 6, force: 1 });
    const touch = async (type, p) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [p] });
    const tap = async (fx, fy) => {
      await touch('touchStart', at(fx, fy));
      await sleep(80);
      await touch('touchEnd');
    };
    const drag = async (a, b, ms) => {
      await touch('touchStart', at(...a));
      const n = Math.max(2, Math.round(ms / 16));
      for (let i = 1; i <= n; i++) {
        await touch('touchMove', at(a[0] + (b[0] - a[0]) * i / n, a[1] + (b[1] - a[1]) * i / n));
        await sleep(16);
      }
      await touch('touchEnd');
    };
    await tap(0.5, 0.823);  // Play
    const deco = await waitLine(page, /^scene CupDecoration/, 20000);
    check('touch: Play pressed by touch opens the cup decoration', !!deco);
    if (deco) {
      await sleep(3000);
      await tap(0.56, 0.909);  // the paint tool
      await sleep(2000);
      const cup = { x: bx + (bw - w) / 2 + 0.25 * w, y: by + (bh - h) / 2 + 0.3 * h, width: 0.5 * w, height: 0.4 * h };
      const before = await page.screenshot({ type: 'png', clip: cup });
      await drag([0.33, 0.34], [0.67, 0.36], 700);
      await sleep(300);
      await drag([0.3, 0.46], [0.7, 0.56], 700);
      await sleep(800);
      const after = await page.screenshot({ type: 'png', clip: cup });
      fs.writeFileSync(path.join(o.out, 'touch-cup-decorated.png'), await page.screenshot({ type: 'png' }));
      const d = await comparePngs(page, dataUrl(before), dataUrl(after));
      check('touch: strokes paint the cup', d.over32 >= 1, JSON.stringify(d));
      summary.touch = { paintDiff: d };
    }
    check('touch: no error line', page.log.errors.length === 0, page.log.errors.slice(0, 3).join(' | '));
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  fs.mkdirSync(o.out, { recursive: true });
  const server = createServer(o.site);
  o.server = server;
  const port = await listen(server, 0);
  const base = `http://127.0.0.1:${port}/`;
  console.log(`web test: page at ${base}`);
  const summary = {};
  const cases = { playthrough: casePlaythrough, viewports: caseViewports, touch: caseTouch, throttled: caseThrottled };
  for (const [name, fn] of Object.entries(cases)) {
    if (o.only && !o.only.has(name)) continue;
    const t0 = Date.now();
    try {
      await fn(o, base, summary);
    } catch (e) {
      check(`${name}: ran`, false, e.stack || String(e));
    }
    console.log(`web test: ${name} took ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  }
  server.close();
  fs.writeFileSync(path.join(o.out, 'summary.json'), JSON.stringify({ results, ...summary }, null, 1));
  console.log(JSON.stringify(summary, null, 1));
  console.log(`web test: ${results.length - failed} of ${results.length} checks passed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
