// The page's pure parts: the query string as the game's flags, the download
// fraction from emscripten's status text. node tools/web/page.test.js
'use strict';
const assert = require('assert');
const { argsFromQuery, downloadFraction } = require('../../web/page.js');

const D = [['data-dir', '/data'], ['size', '390x844']];
const cases = [
  ['?autoplay=playthrough&seed=3&fixed-dt=0.0166667&log-scenes=1', [],
    ['--autoplay', 'playthrough', '--seed', '3', '--fixed-dt', '0.0166667', '--log-scenes']],
  // Defaults go first, unless the query names them.
  ['?seed=4', D, ['--data-dir', '/data', '--size', '390x844', '--seed', '4']],
  ['?data-dir=/tmp/d&size=540x960', D, ['--data-dir', '/tmp/d', '--size', '540x960']],
  // Boolean flags: bare or 1/true give the flag, 0/false/no/off leave it out.
  ['?log-scenes&stats=true&verbose=0&headless=off', [], ['--log-scenes', '--stats']],
  // Values are decoded; order is kept; a value may be empty.
  ['?scene=Cup%20Decoration&screenshot-dir=%2Fshots&channel=', [],
    ['--scene', 'Cup Decoration', '--screenshot-dir', '/shots', '--channel', '']],
  ['', D, ['--data-dir', '/data', '--size', '390x844']],
];
for (const [q, defaults, want] of cases) assert.deepStrictEqual(argsFromQuery(q, defaults), want, q);

assert.strictEqual(downloadFraction('Downloading data... (5/10)'), 0.5);
assert.strictEqual(downloadFraction('Downloading data... (12/10)'), 1);
assert.strictEqual(downloadFraction('Running...'), null);
assert.strictEqual(downloadFraction('Downloading data... (0/0)'), null);
assert.strictEqual(downloadFraction(''), null);
console.log('page.test.js: ' + (cases.length + 5) + ' cases passed');
