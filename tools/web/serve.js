// A static file server for the built page, on 127.0.0.1 only, compressing as
// a web host would (gzip when the browser accepts it) so what the tests and a
// developer download is what a phone would. No dependencies.
//   node serve.js DIR [PORT]   (PORT 0 or taken: the next free one)
// Prints "web: serving DIR at http://127.0.0.1:PORT/" once it listens.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/x-icon',
};
const kCompress = new Set(['.html', '.js', '.wasm', '.data', '.json', '.webmanifest', '.svg']);

// The server counts the body bytes it sends (server.bytesSent), so a test can
// tell what a visit downloaded as served. Files carry an ETag: a browser (or
// the service worker filling its cache) revalidates with a 304, not a second
// download.
function createServer(root) {
  const gzCache = new Map();  // path -> {mtimeMs, body}
  root = path.resolve(root);
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root + path.sep)) { res.writeHead(403).end(); return; }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n'); return; }
      const ext = path.extname(file);
      const gzip = kCompress.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
      const etag = `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}${gzip ? '-gz' : ''}"`;
      const headers = { 'Content-Type': kTypes[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache', ETag: etag };
      if (kCompress.has(ext)) headers['Vary'] = 'Accept-Encoding';
      if ((req.headers['if-none-match'] || '').split(/,\s*/).includes(etag)) {
        res.writeHead(304, headers).end();
        return;
      }
      if (!gzip) {
        headers['Content-Length'] = st.size;
        res.writeHead(200, headers);
        if (req.method === 'HEAD') { res.end(); return; }
        server.bytesSent += st.size;
        fs.createReadStream(file).pipe(res);
        return;
      }
      let hit = gzCache.get(file);
      if (!hit || hit.mtimeMs !== st.mtimeMs) {
        hit = { mtimeMs: st.mtimeMs, body: zlib.gzipSync(fs.readFileSync(file), { level: 9 }) };
        gzCache.set(file, hit);
      }
      headers['Content-Encoding'] = 'gzip';
      headers['Content-Length'] = hit.body.length;
      res.writeHead(200, headers);
      if (req.method !== 'HEAD') server.bytesSent += hit.body.length;
      res.end(req.method === 'HEAD' ? undefined : hit.body);
    });
  });
  server.bytesSent = 0;
  return server;
}

// Listens on the first free port from `port` up (0: any). Resolves to the port.
function listen(server, port) {
  return new Promise((resolve, reject) => {
    const tryPort = (p) => {
      server.once('error', (e) => {
        if (e.code === 'EADDRINUSE' && p !== 0 && p < port + 50) tryPort(p + 1);
        else reject(e);
      });
      server.listen(p, '127.0.0.1', () => resolve(server.address().port));
    };
    tryPort(port);
  });
}

module.exports = { createServer, listen };

if (require.main === module) {
  const dir = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: node serve.js DIR [PORT] (DIR must hold index.html)');
    process.exit(2);
  }
  const server = createServer(dir);
  listen(server, port).then((p) => {
    console.log(`web: serving ${dir} at http://127.0.0.1:${p}/`);
  }, (e) => { console.error('web: cannot listen: ' + e.message); process.exit(1); });
}
