// Times linkify-it on a text file and lists the links it finds, for scripts/bench-links:
//   node linkify-time.js TEXT_FILE ROUNDS [CALLS]
// Prints one JSON line: the median and 90th percentile of the rounds in milliseconds per call
// (after a warm-up, so the engine has compiled the matcher) and every distinct link found. A round
// times CALLS calls in a row (1 unless given), so that a short text's call is not lost in the
// clock's own cost.
'use strict';
const fs = require('fs');
const linkify = require('linkify-it')();

const text = fs.readFileSync(process.argv[2], 'utf8');
const rounds = Number(process.argv[3] || 200);
const calls = Number(process.argv[4] || 1);
let found = [];
for (let i = 0; i < Math.max(50, 20000 / Math.max(1, text.length / 64)); i++) {
  found = linkify.match(text) || [];
}
const times = [];
for (let i = 0; i < rounds; i++) {
  const start = process.hrtime.bigint();
  for (let k = 0; k < calls; k++) {
    found = linkify.match(text) || [];
  }
  times.push(Number(process.hrtime.bigint() - start) / 1e6 / calls);
}
times.sort((a, b) => a - b);
const at = (share) => times[Math.min(times.length - 1, Math.max(0, Math.ceil(share * times.length) - 1))];
console.log(JSON.stringify({
  median: at(0.5),
  p90: at(0.9),
  count: found.length,
  links: [...new Set(found.map((m) => m.url))],
}));
