// The web console's page: everything arrives on the event stream (api/events, a WebSocket the
// server only writes to); the units and
// the spool are read again when the server says they changed. Station bytes are set as text
// (textContent), never as markup. A lost stream is followed again with a growing pause, from
// the last log line received, so that no line is lost or shown twice.
'use strict';

const token = new URLSearchParams(location.search).get('token');
function api(path) {
  if (!token) return path;
  return path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
}
function byId(id) { return document.getElementById(id); }
function streamAddress(path) {
  const address = new URL(api(path), location.href);
  address.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return address.href;
}

const STATE_NAMES = {
  'never-seen': 'jamais vu', 'idle': 'au repos', 'pending': 'en attente',
  'served': 'servi', 'stuck': 'bloqué'
};
const LOG_KEPT = 4000;
const RECENT_MS = 5000;
const STUCK_MS = 2 * 31 * 5;           // a request waiting longer than two rotations
const RETRY_FIRST_MS = 1000, RETRY_LAST_MS = 30000;

const tiles = new Map();      // station -> {element, data, receivedAt}
let logLines = [];            // {id, text, station}
let logStation = null;        // the station of the last "poste" line
let lastLogId = null;         // the id of the last log line received (null: none yet)
let clearedAfter = 0;         // the last id before the log was last cleared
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

// The one way the page writes a date: "14/12/2026 09:30:05", the browser's local time.
function dateText(epochSeconds) {
  const d = new Date(epochSeconds * 1000);
  const two = n => String(n).padStart(2, '0');
  return two(d.getDate()) + '/' + two(d.getMonth() + 1) + '/' + d.getFullYear() + ' ' +
    two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
}

function makeTiles() {
  const box = byId('tiles');
  const select = byId('log-filter');
  for (let station = 1; station <= 31; ++station) {
    const element = document.createElement('div');
    element.className = 'tile never-seen';
    element.id = 'tile-' + station;
    for (const part of ['number', 'state-name', 'application', 'last', 'problem', 'counts', 'opened']) {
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
  const elapsed = now - tile.receivedAt;
  if (data.state === 'pending' && data.pending_ms !== undefined && data.pending_ms + elapsed > STUCK_MS)
    return 'stuck';
  if (data.state === 'served' && data.last && data.last.age_ms + elapsed >= RECENT_MS)
    return 'idle';
  return data.state;
}

function drawTile(tile, now) {
  const data = tile.data;
  if (!data) return;
  const state = shownState(tile, now);
  const element = tile.element;
  const elapsed = now - tile.receivedAt;
  element.className = 'tile ' + state;
  element.querySelector('.state-name').textContent = STATE_NAMES[state] || state;
  element.querySelector('.application').textContent =
    data.application ? data.application : 'pas d\u2019application';
  const last = element.querySelector('.last');
  if (data.last) {
    const words = data.last.error_text ? ' \u2013 ' + data.last.error_text : ' \u2013 ok';
    last.textContent = (data.last.command || 'inconnue') + words + ', ' + age(data.last.age_ms + elapsed);
    last.classList.toggle('error', data.last.failed === true);
  } else {
    last.textContent = 'Aucune requête servie';
    last.classList.remove('error');
  }
  // What keeps a station waiting: the server's own words when it told them.
  const problem = element.querySelector('.problem');
  let problemText = '';
  if (state === 'stuck' || state === 'pending') {
    const waited = Math.floor(((data.pending_ms || 0) + elapsed) / 1000);
    problemText = 'requête en attente depuis ' + waited + ' s' +
      (data.problem ? ' : ' + data.problem : state === 'stuck' ? ', pas servie' : '');
  } else if (data.problem) {
    problemText = data.problem;
  }
  problem.textContent = problemText;
  problem.hidden = problemText === '';
  element.querySelector('.counts').textContent =
    'servies : ' + data.served + ' \u00b7 ouverts : ' + data.open_files;
  const opened = element.querySelector('.opened');
  opened.textContent = (data.opened || []).map(file => 'n\u00b0' + file.number + ' ' + file.name).join(', ');
  opened.hidden = opened.textContent === '';
  // The whole text when a line is cut.
  element.title = [element.querySelector('.application').textContent, last.textContent, problemText,
    opened.textContent].filter(Boolean).join('\n');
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

function followingLog() {
  const box = byId('log');
  return box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
}

function showFollowing(following) {
  byId('log-following').textContent = following ? 'suit les nouvelles lignes' : 'défilement arrêté (revenir en bas pour suivre)';
  byId('log-following').classList.toggle('paused', !following);
}

function appendLog(lines) {
  const box = byId('log');
  const following = followingLog();
  const fragment = document.createDocumentFragment();
  for (const line of lines) {
    if (lastLogId !== null && line.id <= lastLogId) continue;  // already shown
    // Lines the server could not send (a very busy network): their ids are missing.
    const previous = lastLogId === null ? line.id - 1 : Math.max(lastLogId, clearedAfter);
    if (line.id > previous + 1) {
      const gap = { id: line.id - 0.5, text: `… ${line.id - previous - 1} lignes non transmises (réseau très chargé) …`, station: null, gap: true };
      logLines.push(gap);
      if (lineShown(gap)) fragment.appendChild(document.createTextNode(gap.text + '\n'));
    }
    const entry = { id: line.id, text: line.text, station: stationOf(line.text) };
    logLines.push(entry);
    lastLogId = line.id;
    if (lineShown(entry)) fragment.appendChild(document.createTextNode(entry.text + '\n'));
  }
  box.appendChild(fragment);
  if (logLines.length > LOG_KEPT + 500) {
    logLines = logLines.slice(logLines.length - LOG_KEPT);
    redrawLog(following);
  }
  if (following) box.scrollTop = box.scrollHeight;
  showFollowing(following);
}

function redrawLog(following = true) {
  const box = byId('log');
  box.textContent = logLines.filter(lineShown).map(line => line.text + '\n').join('');
  if (following) box.scrollTop = box.scrollHeight;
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
    ? 'Le serveur est passé en polling pour de bon : ' + (status.fallback_reason || status.status_line || '') : '';
  if (next.requests_per_second) history = next.requests_per_second.slice(-600);
  const print = status.last_print;
  byId('printer-last').textContent = print
    ? 'dernière impression : poste ' + String(print.station).padStart(2, '0') + ', le ' + dateText(print.time)
    : 'aucune impression depuis le démarrage';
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

// Each unit is shown a page at a time: the keys the pages before the shown one started after.
const unitPages = { A: { after: '', before: [], first: 0 }, B: { after: '', before: [], first: 0 } };

function count(n) { return n.toLocaleString('fr-FR'); }

async function readUnit(unit) {
  const pages = unitPages[unit];
  const response = await fetch(api('api/units/' + unit + (pages.after ? '?after=' + pages.after : '')));
  if (!response.ok) return;
  const listing = await response.json();
  byId('unit-' + unit + '-directory').textContent = listing.directory;
  const body = byId('unit-' + unit).querySelector('tbody');
  const rows = document.createDocumentFragment();
  for (const file of listing.files) {
    const row = document.createElement('tr');
    const name = document.createElement('td');
    name.className = 'name';
    const link = document.createElement('a');
    link.textContent = file.name;
    // The key gives the file's own bytes back, whatever they are.
    link.href = api('api/units/' + unit + '/file?name=' + file.key);
    link.download = file.name;
    name.appendChild(link);
    const length = document.createElement('td');
    length.className = 'size';
    length.textContent = size(file.size);
    const date = document.createElement('td');
    date.className = 'date';
    date.textContent = dateText(file.modified);
    row.append(name, length, date);
    rows.appendChild(row);
  }
  body.replaceChildren(rows);
  const shown = listing.files.length;
  byId('unit-' + unit + '-count').textContent = !listing.readable ? 'illisible'
    : listing.total === 0 ? 'aucun fichier'
    : count(listing.total) + ' fichier' + (listing.total > 1 ? 's' : '') +
      (listing.truncated || pages.first > 0
        ? ' \u00b7 ' + count(pages.first + 1) + ' à ' + count(pages.first + shown) : '');
  const next = byId('unit-' + unit + '-next'), previous = byId('unit-' + unit + '-previous');
  next.hidden = !listing.truncated;
  next.onclick = () => {
    pages.before.push({ after: pages.after, first: pages.first });
    pages.after = listing.next_after;
    pages.first += shown;
    readUnit(unit);
  };
  previous.hidden = pages.before.length === 0;
  previous.onclick = () => {
    const back = pages.before.pop();
    pages.after = back.after;
    pages.first = back.first;
    readUnit(unit);
  };
}

async function readSpool() {
  const response = await fetch(api('api/printer'));
  if (!response.ok) return;
  const spool = await response.json();
  const box = byId('spool');
  box.textContent = (spool.cut ? '[\u2026]\n' : '') + spool.lines.join('\n');
  box.scrollTop = box.scrollHeight;
}

// What the server said changed, read again a second later, then at most every three seconds
// while it keeps changing (a station writing a file block after block).
const FILES_READ_MS = 3000;
const filesDue = new Set();
let filesTimer = null, filesReadAt = 0;
function readFilesSoon(what) {
  for (const name of what) filesDue.add(name);
  if (filesTimer) return;
  const wait = Math.max(1000, filesReadAt + FILES_READ_MS - Date.now());
  filesTimer = setTimeout(() => {
    filesTimer = null;
    filesReadAt = Date.now();
    for (const name of filesDue) { if (name === 'printer') readSpool(); else readUnit(name); }
    filesDue.clear();
  }, wait);
}

let retryDelay = RETRY_FIRST_MS;
function follow() {
  const link = byId('link-state');
  // From the last line received: the server sends what came in between.
  const stream = new WebSocket(
    streamAddress('api/events' + (lastLogId !== null ? '?after=' + lastLogId : '')));
  stream.onopen = () => {
    link.textContent = 'en ligne'; link.className = 'link-up';
    retryDelay = RETRY_FIRST_MS;
  };
  stream.onclose = () => {
    // A stream lost, or refused (503: too many pages): the page comes back by itself, waiting
    // longer each time.
    link.textContent = 'hors ligne, nouvel essai dans ' + Math.round(retryDelay / 1000) + ' s';
    link.className = 'link-down';
    setTimeout(follow, retryDelay);
    retryDelay = Math.min(retryDelay * 2, RETRY_LAST_MS);
  };
  stream.onmessage = event => {
    const update = JSON.parse(event.data);
    if (update.snapshot) {
      const resumed = update.resumed_after !== undefined && update.resumed_after === lastLogId;
      if (!resumed) {
        logLines = [];
        logStation = null;
        lastLogId = null;
        byId('log').textContent = '';
      }
    }
    if (update.cleared_after !== undefined && update.cleared_after !== clearedAfter) {
      clearedAfter = update.cleared_after;
      logLines = logLines.filter(line => line.id > clearedAfter);
      redrawLog();
    }
    if (update.status) takeStatus(update.status);
    if (update.stations) takeStations(update.stations);
    if (update.files_changed) readFilesSoon(update.files_changed);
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
  byId('log').addEventListener('scroll', () => showFollowing(followingLog()));
  readUnit('A'); readUnit('B'); readSpool();
  follow();
  setInterval(everySecond, 1000);
});
