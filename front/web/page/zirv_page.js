// The page around the wasm build: the start screen, the canvas and the text screen, the
// speakers (an AudioWorklet), the controls, the keyboard and touch. Everything the virtual PC
// does happens inside the module; this only shows it, plays it and hands keys in. A worker
// runs the show once fast for the seek bar's marks. window.zirv shows the page's state to
// whoever looks (the browser tests do).
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const kPendingFrames = 24;
  // Whole-number scaling is taken while it fills at least this much of the largest 4:3 box.
  const kWholeScaleShare = 0.95;
  // The controls in full screen go away after this long without a touch or a mouse move.
  const kControlsLinger = 2500;
  // While a drag scrubs, a new seek goes out when the last one landed, or after this long.
  const kScrubEvery = 150;
  const params = new URLSearchParams(location.search);
  const hashParams = new URLSearchParams(location.hash.replace(/^#/, ''));

  // ---- The address ----------------------------------------------------------------------
  // ?args=-sb (the DOS command line), ?card=sb16 (repeatable, or joined with +), ?press=esc@30
  // (repeatable), ?seconds=60, ?no-xms, ?no-ems, ?xms-kb=, ?ems-kb=, ?conventional-kb=,
  // ?t=63 or ?t=1:03 (or #t=) to start there, ?embed=1 for the picture and a minimal bar.
  function moment(text) {
    const m = /^\s*(?:(\d+):)?(\d+(?:\.\d*)?)\s*$/.exec(text || '');
    if (!m) return null;
    return (m[1] ? Number(m[1]) * 60 : 0) + Number(m[2]);
  }
  const startAt = moment(params.get('t') ?? hashParams.get('t'));
  const embed = params.has('embed') && params.get('embed') !== '0';

  function pcOptions({ start }) {
    const options = [];
    for (const card of params.getAll('card')) options.push('--card', card);
    for (const press of params.getAll('press')) options.push('--press', press);
    if (params.get('seconds')) options.push('--seconds', params.get('seconds'));
    for (const flag of ['no-xms', 'no-ems']) if (params.has(flag)) options.push('--' + flag);
    for (const name of ['xms-kb', 'ems-kb', 'conventional-kb']) {
      if (params.get(name)) options.push('--' + name, params.get(name));
    }
    if (start && startAt !== null && startAt > 0) options.push('--start', String(startAt));
    return options;
  }
  function dosArguments() {
    return (params.get('args') || '').split(/\s+/).filter((a) => a.length > 0);
  }
  // The program asks for the card when its first argument names none and the PC has both
  // kinds (the default PC does): then the start screen offers the two.
  function asksForCard() {
    const first = (dosArguments()[0] || '').toUpperCase();
    if (first === '-SB' || first === '-GUS' || first === '-NOSOUND') return false;
    const kinds = params.getAll('card').flatMap((c) => c.split('+')).map((c) => c.split(':')[0].trim());
    if (kinds.length === 0) return true;
    return kinds.some((k) => k.startsWith('sb')) && kinds.some((k) => k.startsWith('gus'));
  }
  const offersCards = asksForCard();

  // A word as a POSIX shell reads it back unchanged: plain when it is only safe characters,
  // else in single quotes (a quote inside as '\'').
  function shellWord(word) {
    if (/^[A-Za-z0-9_@%+=:,.\/-]+$/.test(word)) return word;
    return `'${word.replace(/'/g, `'\\''`)}'`;
  }

  // ---- The text screen ------------------------------------------------------------------
  const kCp437High =
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  const consoleBytes = [];
  let consoleText = '';
  function addConsole(bytes) {
    for (const b of bytes) {
      consoleBytes.push(b);
      if (b === 13) continue;
      if (b === 10 || b >= 32) consoleText += b < 128 ? String.fromCharCode(b) : kCp437High[b - 128];
      else if (b === 8) consoleText = consoleText.slice(0, -1);
    }
    $('console').textContent = consoleText;
  }

  // ---- The picture ----------------------------------------------------------------------
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(320, 200);
  const image32 = new Uint32Array(image.data.buffer);
  const palette = new Uint32Array(256);
  const pending = [];
  const spare = [];
  const shown = { index: -1, seconds: 0, wall: 0, graphics: false };
  const counts = { received: 0, presented: 0, dropped: 0, restarts: 0, seeks: 0, landings: 0 };
  let landing = null;
  // Milliseconds since the page was opened: the module ready, the show begun, its first picture.
  const timings = { ready: 0, begun: 0, picture: 0 };

  function onFrame(pixels, dac, index, seconds, wallAt, graphics, restarts) {
    const frame = spare.pop() || { pixels: new Uint8Array(64000), dac: new Uint8Array(768) };
    frame.pixels.set(pixels);
    frame.dac.set(dac);
    frame.index = index;
    frame.seconds = seconds;
    frame.graphics = graphics;
    // Shown as late as the sound is heard, so that the two stay together.
    frame.at = wallAt + sound.delay;
    if (pending.length === kPendingFrames) {
      spare.push(pending.shift());
      ++counts.dropped;
    }
    pending.push(frame);
    ++counts.received;
    counts.restarts = restarts;
  }

  function rgbOf(pixels, dac) {
    const rgb = new Uint8Array(64000 * 3);
    for (let i = 0; i < 64000; ++i) {
      for (let c = 0; c < 3; ++c) {
        const v = dac[pixels[i] * 3 + c] & 63;
        rgb[i * 3 + c] = (v << 2) | (v >> 4);
      }
    }
    return rgb;
  }

  function base64Of(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 4096) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 4096));
    return btoa(text);
  }

  function draw(frame) {
    const dac = frame.dac;
    for (let i = 0; i < 256; ++i) {
      const r = ((dac[i * 3] & 63) << 2) | ((dac[i * 3] & 63) >> 4);
      const g = ((dac[i * 3 + 1] & 63) << 2) | ((dac[i * 3 + 1] & 63) >> 4);
      const b = ((dac[i * 3 + 2] & 63) << 2) | ((dac[i * 3 + 2] & 63) >> 4);
      palette[i] = 0xff000000 | (b << 16) | (g << 8) | r;
    }
    const pixels = frame.pixels;
    for (let i = 0; i < 64000; ++i) image32[i] = palette[pixels[i]];
    context.putImageData(image, 0, 0);
  }

  function presentDue() {
    const now = performance.now() / 1000;
    let due = -1;
    for (let i = 0; i < pending.length && pending[i].at <= now; ++i) due = i;
    if (due < 0) return;
    const frame = pending[due];
    if (frame.graphics) draw(frame);
    if (frame.graphics && !timings.picture) timings.picture = performance.now();
    shown.index = frame.index;
    shown.seconds = frame.seconds;
    shown.wall = now;
    shown.graphics = frame.graphics;
    ++counts.presented;
    counts.dropped += due;
    for (const f of pending.splice(0, due + 1)) spare.push(f);
  }

  let showing = null;
  function showWhich() {
    const graphics = shown.graphics && state === 'running';
    if (graphics === showing) return;
    showing = graphics;
    canvas.style.display = graphics ? 'block' : 'none';
    $('console').style.display = graphics ? 'none' : 'block';
  }

  // ---- The size of the picture ------------------------------------------------------------
  function fullScreen() {
    return document.fullscreenElement === $('player') || $('player').classList.contains('full');
  }

  // The largest 4:3 box that fits above the controls (in full screen: the whole screen), at
  // whole device pixels per VGA pixel where that fills nearly as much, else nearest neighbour
  // at any size. Where the width is what limits it (a phone upright), the controls follow
  // the picture at once instead of waiting at the bottom of the screen.
  function layout() {
    const player = $('player');
    const monitor = $('monitor');
    const full = fullScreen();
    const controls = full ? 0 : $('controls').offsetHeight;
    const width = full ? player.clientWidth : document.documentElement.clientWidth;
    const height = (full ? player.clientHeight : window.innerHeight) - controls;
    const largest = Math.max(32, Math.min(width, (height * 4) / 3));
    const ratio = window.devicePixelRatio || 1;
    const whole = Math.floor((largest * ratio) / 320);
    const pictureWidth = whole >= 1 && (whole * 320) / ratio >= kWholeScaleShare * largest
      ? (whole * 320) / ratio : Math.floor(largest);
    const fitsWidth = !full && (width * 3) / 4 < height - 1;
    player.classList.toggle('fits-width', fitsWidth);
    monitor.style.height = fitsWidth ? `${(pictureWidth * 3) / 4}px` : '';
    monitor.style.minHeight = fitsWidth && state !== 'running' && state !== 'ended' ? '24em' : '';
    for (const el of [canvas, $('console')]) {
      el.style.width = `${pictureWidth}px`;
      el.style.height = `${(pictureWidth * 3) / 4}px`;
    }
    $('console').style.fontSize = `${(pictureWidth * 3) / 4 / 25 / 1.2}px`;
  }

  function toggleFullscreen() {
    const player = $('player');
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (player.classList.contains('full')) {
      player.classList.remove('full');
      layout();
    } else if (player.requestFullscreen && document.fullscreenEnabled) {
      player.requestFullscreen().catch(() => { player.classList.add('full'); layout(); });
    } else {
      // A phone that gives no element full screen: the page's whole window.
      player.classList.add('full');
      layout();
    }
    showControls();
  }

  // In full screen the controls come with a touch or a mouse move and go again.
  let controlsTimer = 0;
  function showControls() {
    const player = $('player');
    player.classList.remove('controls-away');
    clearTimeout(controlsTimer);
    if (!fullScreen()) return;
    controlsTimer = setTimeout(() => {
      if (fullScreen() && !paused && !scrub && state === 'running') player.classList.add('controls-away');
    }, kControlsLinger);
  }

  // ---- The sound ------------------------------------------------------------------------
  const sound = { context: null, node: null, ready: null, delay: 0, delayKnown: false, report: null,
                  reportAt: 0, postedSinceReport: 0, rate: 0, blocks: 0, reports: 0 };

  // Made in the gesture that starts the show, as browsers want, even while the page loads.
  function prepareSound() {
    if (sound.ready) return sound.ready;
    sound.ready = (async () => {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      sound.context = new AudioContextClass();
      const resumed = sound.context.resume();
      // A page opened from disk has no origin to load a blob: from, but a data: URL loads
      // anywhere; a served page takes it as well.
      const source = $('zirv-worklet').textContent;
      await sound.context.audioWorklet.addModule('data:text/javascript;base64,' +
                                                 base64Of(new TextEncoder().encode(source)));
      sound.node = new AudioWorkletNode(sound.context, 'zirv-output', { outputChannelCount: [2] });
      sound.node.port.onmessage = (event) => {
        sound.report = event.data;
        ++sound.reports;
        sound.reportAt = performance.now() / 1000;
        sound.postedSinceReport = 0;
      };
      sound.node.connect(sound.context.destination);
      await resumed;
    })().catch((e) => { errors.push('no sound: ' + e); });
    return sound.ready;
  }

  function onAudio(samples, rate, channels, wallAt) {
    if (!sound.node) return;
    const data = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) data[i] = samples[i] / 32768;
    const now = performance.now() / 1000;
    if (rate !== sound.rate) {
      sound.rate = rate;
      sound.postedSinceReport = 0;
    }
    // What waits before this block, by the worklet's last word and what came since.
    let queued = 0;
    if (sound.report) {
      queued = Math.max(0, sound.report.queued + sound.postedSinceReport / rate - (now - sound.reportAt));
    }
    sound.node.port.postMessage({ rate, channels, data }, [data.buffer]);
    ++sound.blocks;
    sound.postedSinceReport += samples.length / channels;
    const latency = sound.context.outputLatency || sound.context.baseLatency || 0;
    const delay = Math.min(Math.max(now + queued + latency - wallAt, 0), 0.25);
    sound.delay = sound.delayKnown ? sound.delay + (delay - sound.delay) * 0.05 : delay;
    sound.delayKnown = true;
  }

  function onSoundBreak() {
    // The pictures waiting belong to the moment left behind.
    for (const f of pending.splice(0)) spare.push(f);
    if (sound.node) sound.node.port.postMessage({ soundBreak: true });
  }

  // ---- The scene marks: a worker runs the show fast ----------------------------------------
  let scenes = [];
  let showEnd = 0;
  let stall = '';
  let unpacked = null;
  let scenesWorker;
  let scenesJob = 0;
  const scenesFound = new Map();

  function onScenes(list, end) {
    scenes = list;
    showEnd = end;
    const track = $('track');
    for (const m of track.querySelectorAll('.mark')) m.remove();
    if (end > 0) {
      for (const s of scenes) {
        const mark = document.createElement('div');
        mark.className = 'mark';
        mark.title = `scene ${s.scene}`;
        mark.style.left = `${(100 * s.seconds) / end}%`;
        track.appendChild(mark);
      }
    }
    $('seekbar').setAttribute('aria-disabled', end > 0 ? 'false' : 'true');
    $('seekbar').setAttribute('aria-valuemax', end.toFixed(1));
  }

  function takeScenes(found) {
    if (found.error) {
      errors.push('scene marks: ' + found.error);
      return;
    }
    onScenes(found.list, found.end);
    if (found.stall && found.stall !== stall) {
      stall = found.stall;
      $('notice').textContent = stall;
      $('notice').hidden = false;
    }
  }

  function scenesWorkerOrNone() {
    if (scenesWorker !== undefined) return scenesWorker;
    try {
      const source = new Blob([unpacked.glue, '\n', $('zirv-scenes-worker').textContent], { type: 'text/javascript' });
      scenesWorker = new Worker(URL.createObjectURL(source));
      scenesWorker.onmessage = (event) => {
        const job = jobs.get(event.data.id);
        if (job) jobDone(job, event.data);
      };
      scenesWorker.onerror = (event) => {
        event.preventDefault();
        errors.push('scene worker: ' + (event.message || 'failed'));
        scenesWorker = null;
        for (const job of jobs.values()) runScenesHere(job);
      };
    } catch (e) {
      scenesWorker = null;
    }
    return scenesWorker;
  }

  // Without a worker the same run goes on the page's thread, once the show has begun.
  function runScenesHere(job) {
    setTimeout(async () => {
      let found = null;
      let failure = null;
      let answered = false;
      try {
        const zirv = await createModule({
          scenesOnly: true,
          takeCardAnswer: () => { if (answered) return null; answered = true; return job.answer; },
          onScenes: (list, end, why) => { found = { list, end, stall: why }; },
          onEnded: (code, reason) => { failure = reason; },
        });
        zirv.callMain(job.args);
      } catch (e) {
        if (!(e && e.name === 'ExitStatus')) failure = String(e);
      }
      jobDone(job, found || { error: failure || 'no scenes' });
    }, 500);
  }

  // Jobs on the way, by number; each kind of run is made once and kept.
  const jobs = new Map();
  function jobDone(job, found) {
    jobs.delete(job.id);
    scenesFound.set(job.key, found);
    if (job.id === scenesJob) takeScenes(found);
  }
  // `answer`: the card chosen, given as the shown run gives it; `presses`: --press options.
  function findScenes(answer, presses) {
    const key = answer ? `answer:${answer}` : `presses:${presses.join(' ')}`;
    const job = { id: ++scenesJob, key, answer, args: [...pcOptions({ start: false }), ...presses, '--', ...dosArguments()] };
    if (scenesFound.has(key)) {
      takeScenes(scenesFound.get(key));
      return;
    }
    for (const other of jobs.values()) {
      if (other.key === key) {
        scenesJob = other.id;
        return;
      }
    }
    jobs.set(job.id, job);
    const worker = scenesWorkerOrNone();
    if (!worker) {
      runScenesHere(job);
      return;
    }
    worker.postMessage({ id: job.id, module: unpacked.module, args: job.args, answer });
  }

  // ---- Seeking and pausing: the viewer's, never the program's ------------------------------
  let paused = false;
  let seekInFlight = 0;
  let scrub = null;

  function onRestarting(shownFromPowerOn) {
    for (const f of pending.splice(0)) spare.push(f);
    if (state === 'ended') setState('running');
    // Run unseen to a later moment, the picture stays until the target's comes; shown from
    // power-on (Home), the page starts afresh with the text screen the program writes again.
    if (!shownFromPowerOn) return;
    consoleBytes.length = 0;
    consoleText = '';
    $('console').textContent = '';
    Object.assign(shown, { index: -1, seconds: 0, wall: performance.now() / 1000, graphics: false });
  }
  function onLanded(seconds) {
    seekInFlight = 0;
    ++counts.landings;
    const frame = pending[pending.length - 1];
    if (frame && frame.seconds === seconds && !landing) {
      landing = { index: frame.index, seconds, pixels: frame.pixels.slice(), dac: frame.dac.slice() };
    }
  }
  function onPaused(isPaused) {
    paused = isPaused;
    showPauseButton();
    showControls();
  }
  // Pause while the show plays; play when it stands, or again once it has ended.
  function showPauseButton() {
    const button = $('pause');
    const play = paused || state === 'ended';
    button.querySelector('.when-playing').style.display = play ? 'none' : '';
    button.querySelector('.when-paused').style.display = play ? '' : 'none';
    const label = state === 'ended' ? 'play again' : paused ? 'play' : 'pause';
    button.setAttribute('aria-label', label);
    button.title = `${label} (${state === 'ended' ? 'Home' : 'Space'})`;
  }
  function clock(seconds) {
    const m = Math.floor(seconds / 60);
    return `${m}:${(seconds - m * 60).toFixed(1).padStart(4, '0')}`;
  }
  function sceneAt(seconds) {
    let scene = 0;
    for (const s of scenes) if (s.seconds <= seconds + 1e-6) scene = s.scene;
    return scene;
  }
  function seekable() {
    return showEnd > 0 && (state === 'running' || state === 'ended');
  }
  function seekTo(seconds) {
    if (!seekable()) return;
    const at = Math.min(Math.max(seconds, 0), Math.max(0, showEnd - 0.1));
    keys.push(`#at:${at.toFixed(3)}`);
    seekInFlight = performance.now();
    ++counts.seeks;
  }
  function showTime() {
    const t = scrub ? scrub.seconds : shown.seconds;
    const scene = sceneAt(t);
    const total = showEnd ? ` / ${clock(showEnd)}` : '';
    const time = $('time');
    const parts = [`${clock(t)}${total}`, scene ? ` scene ${scene}` : '', paused ? ' (paused)' : ''];
    const text = parts.join('');
    if (time.dataset.text !== text) {
      time.dataset.text = text;
      time.children[0].textContent = parts[0];
      time.children[1].textContent = parts[1];
      time.children[2].textContent = parts[2];
      const bar = $('seekbar');
      bar.setAttribute('aria-valuenow', t.toFixed(1));
      bar.setAttribute('aria-valuetext', `${clock(t)}${showEnd ? ' of ' + clock(showEnd) : ''}${scene ? ', scene ' + scene : ''}`);
    }
    // Moved by transforms, which need no layout, and only when they move.
    const share = showEnd ? Math.min(1, t / showEnd) : 0;
    const track = trackWidth;
    const px = Math.round(share * track * 2) / 2;
    if (px !== shownAt) {
      shownAt = px;
      $('seekfill').style.transform = `scaleX(${track ? px / track : 0})`;
      $('thumb').style.transform = `translateX(${px}px)`;
    }
  }
  let shownAt = -1;
  let trackWidth = 0;
  new ResizeObserver(() => {
    trackWidth = $('track').clientWidth;
    shownAt = -1;
  }).observe($('track'));

  function secondsAt(event) {
    const box = $('track').getBoundingClientRect();
    return Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) * showEnd;
  }
  // A tap seeks there; a drag scrubs: the bar follows the finger, and the picture follows as
  // fast as the seeks land.
  function scrubTowards(seconds) {
    scrub.seconds = seconds;
    const now = performance.now();
    if (!scrub.moved) return;
    if (seekInFlight && now - seekInFlight < 1000) return;
    if (now - scrub.lastSeek < kScrubEvery) return;
    scrub.lastSeek = now;
    seekTo(seconds);
  }
  const bar = $('seekbar');
  bar.addEventListener('pointerdown', (event) => {
    if (!seekable() || event.button > 0) return;
    event.preventDefault();
    bar.setPointerCapture(event.pointerId);
    scrub = { id: event.pointerId, x: event.clientX, seconds: secondsAt(event), moved: false, lastSeek: 0 };
    showControls();
  });
  bar.addEventListener('pointermove', (event) => {
    if (!scrub || event.pointerId !== scrub.id) return;
    if (Math.abs(event.clientX - scrub.x) > 6) scrub.moved = true;
    scrubTowards(secondsAt(event));
    showControls();
  });
  bar.addEventListener('pointerup', (event) => {
    if (!scrub || event.pointerId !== scrub.id) return;
    const seconds = secondsAt(event);
    scrub = null;
    seekTo(seconds);
  });
  bar.addEventListener('pointercancel', () => { scrub = null; });
  bar.addEventListener('keydown', (event) => {
    // The slider's own keys; Left, Right, Page Up and Down and Home are the page's anyway.
    if (event.code === 'End' && seekable()) {
      event.preventDefault();
      seekTo(showEnd - 2);
    }
  });

  // ---- Keys -----------------------------------------------------------------------------
  // The keys the virtual PC's key script knows, so that every one of them can be replayed.
  function keyName(event) {
    if (event.code === 'Escape') return 'esc';
    if (event.code === 'Enter' || event.code === 'NumpadEnter') return 'enter';
    const m = /^Key([A-Z])$/.exec(event.code);
    return m ? m[1].toLowerCase() : null;
  }
  const viewerKeys = { Space: '#pause', ArrowLeft: '#back', ArrowRight: '#on', PageUp: '#previous',
                       PageDown: '#next', Home: '#home' };
  const keys = [];
  let keyLog = [];

  function replayWords() {
    const dos = dosArguments();
    const presses = keyLog.flatMap((p) => p.split(' '));
    return ['zirv', ...pcOptions({ start: true }), ...presses, ...(dos.length ? ['--', ...dos] : [])];
  }
  function replayCommand() {
    return replayWords().map(shellWord).join(' ');
  }
  // The session's key log, whole: cut back at every seek back to what replays the run shown.
  let autoAnswered = null;
  function onKeyLog(presses) {
    keyLog = presses.match(/--press \S+/g) || [];
    $('keylog').textContent = replayCommand();
    const link = $('keylog-download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([replayCommand() + '\n'], { type: 'text/plain' }));
    link.hidden = keyLog.length === 0;
    followAnswer();
  }
  // The marks are those of the answer the show on the screen had: the chosen card answered
  // at once, or a key typed later (after Home) that the fast run then presses at its moment.
  let answerPress = null;
  function followAnswer() {
    if (!offersCards) return;
    const at = keyLog.findIndex((p) => /^--press [gs]@/.test(p));
    if (at < 0 || keyLog[at] === answerPress) return;
    answerPress = keyLog[at];
    if (autoAnswered) {
      findScenes(autoAnswered, []);
      autoAnswered = null;
      return;
    }
    findScenes(null, keyLog.slice(0, at + 1).flatMap((p) => p.split(' ')));
  }

  // ---- The start screen, the question again, the end ---------------------------------------
  let state = 'loading';
  let wanted = null;
  let chosenCard = null;
  let pendingAnswer = null;
  let endCode = null;
  let endAgain = false;
  const errors = [];

  function setState(next) {
    state = next;
    document.body.dataset.state = next;
    $('ended').hidden = state !== 'ended' || !endAgain;
    showPauseButton();
    layout();
  }

  function offerChoices(question) {
    const start = $('start');
    start.hidden = false;
    start.classList.toggle('question', question);
    $('play').hidden = question || offersCards;
    for (const b of document.querySelectorAll('.card')) b.hidden = !question && !offersCards;
    $('choice-hint').hidden = !offersCards || question;
    $('loading').hidden = question || state !== 'loading';
  }

  function showProgress() {
    const unpack = window.zirvUnpack;
    const share = Math.floor(unpack.progress * 100);
    $('progress-fill').style.width = `${share}%`;
    $('loading').setAttribute('aria-valuenow', String(share));
    let text;
    if (unpack.error) text = String(unpack.error.message || unpack.error);
    else if (share >= 100) text = 'preparing…';
    else text = `loading ${share} %`;
    if (wanted && !unpack.error) text += ': the show starts as soon as it is ready';
    $('progress-text').textContent = text;
  }

  // A tap, a click or a key on the start screen, while the page loads or when it is ready.
  function requestStart(answer) {
    if (state !== 'loading' && state !== 'waiting') return;
    if (offersCards && !answer) return;
    prepareSound();
    wanted = { answer };
    for (const b of document.querySelectorAll('.big')) b.classList.toggle('chosen', b.dataset.key === answer);
    if (state === 'waiting') begin();
    else showProgress();
  }

  function showQuestion() {
    offerChoices(true);
  }
  function hideQuestion() {
    if (state === 'running') $('start').hidden = true;
  }

  // The module: the glue run from its text, the compiled wasm instantiated, the hooks given.
  let glueFactory = null;
  function createModule(hooks) {
    if (!glueFactory) glueFactory = new Function(`${unpacked.glue}\nreturn createZirv;`)();
    return glueFactory({
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(unpacked.module, imports).then((instance) => done(instance, unpacked.module),
          (e) => errors.push('no module: ' + e));
        return {};
      },
      ...hooks,
    });
  }

  async function begin() {
    timings.begun = performance.now();
    const answer = wanted.answer;
    setState('starting');
    $('start').hidden = true;
    chosenCard = answer;
    pendingAnswer = answer;
    const soundReady = prepareSound();
    const module = await createModule({
      // What the native build says on stderr shares its terminal with the console.
      printErr: (line) => {
        console.warn(line);
        consoleText += line + '\n';
        $('console').textContent = consoleText;
      },
      onConsole: addConsole,
      onFrame,
      onAudio,
      takeKey: () => keys.shift() || null,
      takeCardAnswer: () => {
        const given = pendingAnswer;
        pendingAnswer = null;
        if (given) autoAnswered = given;
        return given;
      },
      onAskForKey: showQuestion,
      onKeyLog,
      onRestarting,
      onLanded,
      onSoundBreak,
      onPaused,
      onEnded: (code, reason, again) => {
        endCode = code;
        endAgain = again;
        if (code !== 0 && reason) {
          errors.push(reason);
          $('notice').textContent = reason;
          $('notice').hidden = false;
        }
        setState('ended');
      },
    });
    if (offersCards || !scenesJob) findScenes(offersCards ? answer : null, []);
    await soundReady;
    setState('running');
    try {
      module.callMain([...pcOptions({ start: true }), '--', ...dosArguments()]);
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;
    }
  }

  window.zirvUnpack.onChange(showProgress);
  window.zirvUnpack.ready.then((found) => {
    unpacked = found;
    timings.ready = performance.now();
    $('loading').hidden = !wanted;
    setState('waiting');
    // The marks need no answer where nothing asks: the worker starts on them at once.
    if (!offersCards) findScenes(null, []);
    if (wanted) begin();
  }, (e) => {
    errors.push(String(e && e.message ? e.message : e));
    showProgress();
  });

  // ---- The link to this moment ------------------------------------------------------------
  // The address as it is with t= the moment shown; where the visitor chose the card, the
  // link names it, so that it opens at that moment without the question.
  function linkHere() {
    const url = new URL(location.href);
    url.hash = '';
    url.searchParams.set('t', shown.seconds.toFixed(1));
    if (offersCards && chosenCard) {
      url.searchParams.set('args', [chosenCard === 'g' ? '-gus' : '-sb', ...dosArguments()].join(' '));
    }
    return url.toString();
  }
  let toastTimer = 0;
  function toast(text) {
    const el = $('toast');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { el.hidden = true; }, 4000);
  }
  $('link').addEventListener('click', async () => {
    const link = linkHere();
    try {
      await navigator.clipboard.writeText(link);
      toast(`a link to ${clock(shown.seconds)} is copied`);
    } catch (e) {
      toast(link);
    }
  });

  // ---- Controls -----------------------------------------------------------------------------
  $('play').addEventListener('click', () => requestStart(null));
  // Where nothing is to choose, a tap anywhere on the start screen starts.
  $('start').addEventListener('click', (event) => {
    if (!offersCards && !(event.target instanceof HTMLButtonElement)) requestStart(null);
  });
  for (const button of document.querySelectorAll('.card')) {
    button.addEventListener('click', () => {
      if (state === 'loading' || state === 'waiting') {
        requestStart(button.dataset.key);
      } else if (state === 'running') {
        // The program's question again (after Home): the key it asks for.
        chosenCard = button.dataset.key;
        keys.push(button.dataset.key);
        hideQuestion();
      }
    });
  }
  $('pause').addEventListener('click', () => {
    if (state === 'running') keys.push('#pause');
    else if (state === 'ended' && endAgain) playAgain();
  });
  $('home').addEventListener('click', () => {
    if (state === 'running' || state === 'ended') keys.push('#home');
  });
  // The same card again, answered as it was the first time.
  function playAgain() {
    pendingAnswer = offersCards ? chosenCard : null;
    keys.push('#home');
  }
  $('again').addEventListener('click', () => {
    if (state === 'ended') playAgain();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  for (const event of ['pointermove', 'pointerdown']) $('player').addEventListener(event, showControls);

  document.addEventListener('keydown', (event) => {
    if (event.code === 'F11') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (state === 'loading' || state === 'waiting') {
      // G and S choose the card where the program will ask; elsewhere any key starts, but
      // not one that works a button or moves the focus.
      if (offersCards) {
        if (event.code === 'KeyG' || event.code === 'KeyS') {
          event.preventDefault();
          requestStart(event.code === 'KeyG' ? 'g' : 's');
        }
      } else if (!['Tab', 'ShiftLeft', 'ShiftRight', 'Escape'].includes(event.code) &&
                 !(event.target instanceof HTMLButtonElement)) {
        event.preventDefault();
        requestStart(null);
      }
      return;
    }
    if (viewerKeys[event.code]) {
      event.preventDefault();
      if (!event.repeat && (state === 'running' || state === 'ended')) keys.push(viewerKeys[event.code]);
      return;
    }
    const name = keyName(event);
    if (!name || event.repeat || state !== 'running') return;
    event.preventDefault();
    if (name === 'g' || name === 's') chosenCard = name;
    keys.push(name);
    hideQuestion();
  });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', () => { layout(); showControls(); });

  if (embed) document.body.classList.add('embed');
  const keyHints = $('keys');
  // Open where there is a keyboard to use them; folded on small and touch screens.
  if (window.matchMedia && !window.matchMedia('(max-width: 699px), (pointer: coarse)').matches) keyHints.open = true;
  $('keylog').textContent = replayCommand();
  offerChoices(false);
  setState('loading');
  showProgress();

  let laidOut = '';
  function loop() {
    // A scroll bar that comes or goes changes the room without a resize.
    const room = `${document.documentElement.clientWidth}x${window.innerHeight} ${fullScreen()}`;
    if (room !== laidOut) {
      laidOut = room;
      layout();
    }
    presentDue();
    showWhich();
    showTime();
    requestAnimationFrame(loop);
  }
  requestAnimationFrame(loop);

  window.zirv = {
    get state() { return state; },
    get endCode() { return endCode; },
    get errors() { return errors.slice(); },
    get keyLog() { return keyLog.slice(); },
    get scenes() { return scenes.slice(); },
    get showEnd() { return showEnd; },
    get paused() { return paused; },
    get timeText() { return $('time').dataset.text || ''; },
    get shown() { return { ...shown }; },
    get consoleBytes() { return consoleBytes.slice(); },
    get consoleText() { return consoleText; },
    get replayCommand() { return replayCommand(); },
    get replayWords() { return replayWords(); },
    get notice() { return $('notice').hidden ? '' : $('notice').textContent; },
    get asking() { return !$('start').hidden && $('start').classList.contains('question'); },
    get link() { return linkHere(); },
    get timings() { return { ...timings }; },
    stats() {
      const r = sound.report || {};
      return { ...counts, shown: { ...shown }, wall: performance.now() / 1000, soundDelay: sound.delay,
               underruns: r.underruns || 0, lateBlocks: r.late || 0, peak: r.peak || 0,
               loudSamples: r.loud || 0, soundBlocks: sound.blocks, soundReports: sound.reports,
               contextState: sound.context ? sound.context.state : 'none' };
    },
    // The picture on the canvas now and the frame it is, read in one go.
    readBack() {
      const data = context.getImageData(0, 0, 320, 200).data;
      const rgb = new Uint8Array(64000 * 3);
      for (let i = 0; i < 64000; ++i) {
        rgb[i * 3] = data[i * 4];
        rgb[i * 3 + 1] = data[i * 4 + 1];
        rgb[i * 3 + 2] = data[i * 4 + 2];
      }
      return { index: shown.index, seconds: shown.seconds, graphics: shown.graphics, rgb: base64Of(rgb) };
    },
    // The first picture a seek landed on (a ?t= start), as it came.
    landing() {
      return landing && { index: landing.index, seconds: landing.seconds, rgb: base64Of(rgbOf(landing.pixels, landing.dac)) };
    },
  };
})();
