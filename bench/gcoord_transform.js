// The peer of bench_transform: gcoord (npm, installed outside the project) converting a CSV
// file "lng,lat,..." line by line, header copied. Usage: node gcoord_transform.js IN OUT [FROM TO]
const fs = require('fs');
const readline = require('readline');
const gcoord = require('gcoord');
const [input, output, from = 'WGS84', to = 'GCJ02'] = process.argv.slice(2);
const out = fs.createWriteStream(output);
const rl = readline.createInterface({ input: fs.createReadStream(input), crlfDelay: Infinity });
let first = true, buf = [];
rl.on('line', (line) => {
  const f = line.split(',');
  const lng = Number(f[0]), lat = Number(f[1]);
  if (first && (isNaN(lng) || isNaN(lat))) { buf.push(line); first = false; return; }
  first = false;
  const r = gcoord.transform([lng, lat], gcoord[from], gcoord[to]);
  f[0] = String(r[0]); f[1] = String(r[1]);
  buf.push(f.join(','));
  if (buf.length >= 10000) { out.write(buf.join('\n') + '\n'); buf = []; }
});
rl.on('close', () => { out.write(buf.length ? buf.join('\n') + '\n' : ''); out.end(); });
