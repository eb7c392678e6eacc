// Times linkify-it on a text file and lists the links it finds, for scripts/bench-links:
//   node linkify-time.js TEXT_FILE ROUNDS
// Prints one JSON line: the median and 90th percentile of the rounds in milliseconds (after a
// warm-up, so the engine has compiled the matcher) and every distinct link found.
'use strict';
const fs = require('fs');
const linkify = require('linkify-it')();

const text = fs.readFileSync(process.argv[2], 'utf8');
const rounds = Number(process.argv[3] || 200);
let found = [];
for (let i = 0; i < 50; i++) {
  found = linkify.match(text) || [];
}
const times = [];
for (let i = 0; i < rounds; i++) {
  const start = process.hrtime.bigint();
  found = linkify.match(text) || [];
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
const at = (share) => times[Math.min(times.length - 1, Math.max(0, Math.ceil(share * times.length) - 1))];
console.log(JSON.stringify({
  median: at(0.5),
  p90: at(0.9),
  count: found.length,
  links: [...new Set(found.map((m) => m.url))],
}));
