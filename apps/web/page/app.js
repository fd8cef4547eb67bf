// The web console's page: everything arrives on the event stream (api/events); the units and
// the spool are read again a moment after a station was served. Station bytes are set as text
// (textContent), never as markup.
'use strict';

const token = new URLSearchParams(location.search).get('token');
function api(path) {
  if (!token) return path;
  return path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
}
function byId(id) { return document.getElementById(id); }

const STATE_NAMES = {
  'never-seen': 'jamais vu', 'idle': 'au repos', 'pending': 'en attente',
  'served': 'servi', 'stuck': 'bloqué'
};
const LOG_KEPT = 4000;
const RECENT_MS = 5000;

const tiles = new Map();      // station -> {element, data, receivedAt}
let logLines = [];            // {id, text, station}
let logStation = null;        // the station of the last "poste" line
let filter = '';
let status = null, statusAt = 0;
let served = 0, servedAtLastSecond = null;
let history = new Array(600).fill(0);

function age(ms) {
  const s = Math.floor(ms / 1000);
  if (s < 60) return 'il y a ' + s + ' s';
  if (s < 3600) return 'il y a ' + Math.floor(s / 60) + ' min';
  return 'il y a ' + Math.floor(s / 3600) + ' h';
}

function duration(seconds) {
  const h = Math.floor(seconds / 3600), m = Math.floor(seconds % 3600 / 60), s = seconds % 60;
  return (h ? h + ' h ' : '') + (h || m ? m + ' min ' : '') + s + ' s';
}

function makeTiles() {
  const box = byId('tiles');
  const select = byId('log-filter');
  for (let station = 1; station <= 31; ++station) {
    const element = document.createElement('div');
    element.className = 'tile never-seen';
    element.id = 'tile-' + station;
    for (const part of ['number', 'state-name', 'application', 'last', 'counts']) {
      const line = document.createElement('div');
      line.className = part === 'number' || part === 'state-name' ? part : 'line ' + part;
      if (part === 'number') line.style.display = 'inline';
      element.appendChild(line);
    }
    element.querySelector('.number').textContent = 'Poste ' + String(station).padStart(2, '0');
    box.appendChild(element);
    tiles.set(station, { element, data: null, receivedAt: 0 });
    const option = document.createElement('option');
    option.value = String(station);
    option.textContent = String(station).padStart(2, '0');
    select.appendChild(option);
  }
}

function shownState(tile, now) {
  const data = tile.data;
  if (!data) return 'never-seen';
  if (data.state === 'served' && data.last && data.last.age_ms + (now - tile.receivedAt) >= RECENT_MS)
    return 'idle';
  return data.state;
}

function drawTile(tile, now) {
  const data = tile.data;
  if (!data) return;
  const state = shownState(tile, now);
  const element = tile.element;
  element.className = 'tile ' + state;
  element.querySelector('.state-name').textContent = STATE_NAMES[state] || state;
  element.querySelector('.application').textContent =
    data.application ? data.application : 'pas d\u2019application';
  const last = element.querySelector('.last');
  if (data.last) {
    const words = data.last.error ? ' \u2013 ' + (data.last.error_text || data.last.error_name) : ' \u2013 ok';
    last.textContent = (data.last.command || 'inconnue') + words + ', ' +
      age(data.last.age_ms + (now - tile.receivedAt));
    last.classList.toggle('error', data.last.error !== 0);
  } else {
    last.textContent = 'Aucune requête';
  }
  element.querySelector('.counts').textContent =
    'servies : ' + data.served + ' \u00b7 ouverts : ' + data.open_files;
}

function takeStations(list) {
  const now = Date.now();
  for (const data of list) {
    const tile = tiles.get(data.station);
    if (!tile) continue;
    tile.data = data;
    tile.receivedAt = now;
    drawTile(tile, now);
  }
}

const POSTE = /^poste (\d\d):/;
function stationOf(text) {
  const match = POSTE.exec(text);
  if (match) logStation = Number(match[1]);
  else if (!text.startsWith(' ')) logStation = null;
  return logStation;
}

function lineShown(line) { return filter === '' || String(line.station) === filter; }

function appendLog(lines) {
  const box = byId('log');
  const following = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  const fragment = document.createDocumentFragment();
  for (const line of lines) {
    // A busy network: the server sends the newest lines of each batch; the rest are marked.
    const previous = logLines.length ? logLines[logLines.length - 1].id : line.id - 1;
    if (line.id > previous + 1) {
      const gap = { id: line.id - 0.5, text: `… ${line.id - previous - 1} lignes non transmises (réseau très chargé) …`, station: null };
      logLines.push(gap);
      if (lineShown(gap)) fragment.appendChild(document.createTextNode(gap.text + '\n'));
    }
    const entry = { id: line.id, text: line.text, station: stationOf(line.text) };
    logLines.push(entry);
    if (lineShown(entry)) fragment.appendChild(document.createTextNode(entry.text + '\n'));
  }
  box.appendChild(fragment);
  if (logLines.length > LOG_KEPT + 500) {
    logLines = logLines.slice(logLines.length - LOG_KEPT);
    redrawLog();
  }
  if (following) box.scrollTop = box.scrollHeight;
  byId('log-following').textContent = following ? 'suit les nouvelles lignes' : 'défilement arrêté (revenir en bas pour suivre)';
  byId('log-following').classList.toggle('paused', !following);
}

function redrawLog() {
  const box = byId('log');
  box.textContent = logLines.filter(lineShown).map(line => line.text + '\n').join('');
  box.scrollTop = box.scrollHeight;
}

function takeStatus(next) {
  status = Object.assign(status || {}, next);
  statusAt = Date.now();
  byId('version').textContent = status.version ? 'version ' + status.version : '';
  byId('mode').textContent = status.mode || '?';
  byId('start-directory').textContent = status.start_directory || '?';
  const banner = byId('banner');
  banner.hidden = !status.polling_for_good;
  banner.textContent = status.polling_for_good
    ? 'Le serveur est passé en polling pour de bon : ' + (status.status_line || '') : '';
  if (next.requests_per_second) history = next.requests_per_second.slice(-600);
}

function drawPlot() {
  const canvas = byId('rate-plot');
  const context = canvas.getContext('2d');
  const width = canvas.width, height = canvas.height;
  context.clearRect(0, 0, width, height);
  const top = Math.max(10, ...history);
  context.strokeStyle = '#28364a';
  context.beginPath();
  history.forEach((value, i) => {
    const x = i * width / (history.length - 1);
    const y = height - 2 - value * (height - 12) / top;
    if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
  });
  context.stroke();
  context.fillStyle = '#555';
  context.fillText(String(top) + ' /s', 2, 10);
  byId('rate-now').textContent = 'dernière seconde : ' + history[history.length - 1] + ' requête(s)';
}

function everySecond() {
  const now = Date.now();
  for (const tile of tiles.values()) drawTile(tile, now);
  if (status) byId('uptime').textContent =
    duration(status.uptime_seconds + Math.floor((now - statusAt) / 1000));
  if (servedAtLastSecond !== null) {
    history.push(Math.max(0, served - servedAtLastSecond));
    history = history.slice(-600);
  }
  servedAtLastSecond = served;
  byId('served').textContent = String(served);
  drawPlot();
}

function size(bytes) {
  return bytes < 10240 ? bytes + ' o' : Math.round(bytes / 1024) + ' Ko';
}

async function readUnit(unit) {
  const response = await fetch(api('api/units/' + unit));
  if (!response.ok) return;
  const listing = await response.json();
  byId('unit-' + unit + '-directory').textContent = listing.directory;
  const body = byId('unit-' + unit).querySelector('tbody');
  const rows = document.createDocumentFragment();
  for (const file of listing.files) {
    const row = document.createElement('tr');
    const name = document.createElement('td');
    const link = document.createElement('a');
    link.textContent = file.name;
    link.href = api('api/units/' + unit + '/file?name=' + encodeURIComponent(file.name));
    link.download = file.name;
    name.appendChild(link);
    const length = document.createElement('td');
    length.className = 'size';
    length.textContent = size(file.size);
    const date = document.createElement('td');
    date.textContent = file.modified_text;
    row.append(name, length, date);
    rows.appendChild(row);
  }
  body.replaceChildren(rows);
}

async function readSpool() {
  const response = await fetch(api('api/printer'));
  if (!response.ok) return;
  const spool = await response.json();
  const box = byId('spool');
  box.textContent = (spool.cut ? '[\u2026]\n' : '') + spool.lines.join('\n');
  box.scrollTop = box.scrollHeight;
}

let filesDue = null;
function readFilesSoon() {
  if (filesDue) return;
  filesDue = setTimeout(() => { filesDue = null; readUnit('A'); readUnit('B'); readSpool(); }, 1000);
}

function follow() {
  const link = byId('link-state');
  const stream = new EventSource(api('api/events'));
  stream.onopen = () => { link.textContent = 'en ligne'; link.className = 'link-up'; };
  stream.onerror = () => { link.textContent = 'hors ligne'; link.className = 'link-down'; };
  stream.onmessage = event => {
    const update = JSON.parse(event.data);
    if (update.snapshot) {
      logLines = [];
      logStation = null;
      byId('log').textContent = '';
    }
    if (update.cleared_after !== undefined) {
      logLines = logLines.filter(line => line.id > update.cleared_after);
      redrawLog();
    }
    if (update.status) takeStatus(update.status);
    if (update.stations) { takeStations(update.stations); readFilesSoon(); }
    if (update.log) appendLog(update.log);
    if (update.requests_served !== undefined) served = update.requests_served;
    if (update.snapshot) {
      served = update.status.requests_served;
      servedAtLastSecond = served;
      everySecond();
    }
  };
}

document.addEventListener('DOMContentLoaded', () => {
  makeTiles();
  if (token) byId('printer-download').href = api('api/printer/raw');
  byId('log-filter').addEventListener('change', event => { filter = event.target.value; redrawLog(); });
  byId('units-refresh').addEventListener('click', () => { readUnit('A'); readUnit('B'); readSpool(); });
  byId('log').addEventListener('scroll', () => {
    const box = byId('log');
    const following = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
    byId('log-following').textContent = following ? 'suit les nouvelles lignes' : 'défilement arrêté (revenir en bas pour suivre)';
    byId('log-following').classList.toggle('paused', !following);
  });
  readUnit('A'); readUnit('B'); readSpool();
  follow();
  setInterval(everySecond, 1000);
});
