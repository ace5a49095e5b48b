// The page around the wasm build: the canvas, the text screen, the speakers (an AudioWorklet)
// and the keyboard. Everything the virtual PC does happens inside the module; this only
// shows it, plays it and hands keys in. window.zirv shows the page's state to whoever looks
// (the browser test does).
(function () {
  'use strict';

  const kPendingFrames = 24;
  const params = new URLSearchParams(location.search);

  // ---- The command line from the URL ----------------------------------------------------
  // ?args=-sb (the DOS command line), ?card=sb16, ?press=esc@30 (repeatable), ?seconds=60,
  // ?no-xms, ?no-ems, ?xms-kb=, ?ems-kb=, ?conventional-kb=
  function pcOptions() {
    const options = [];
    if (params.get('card')) options.push('--card', params.get('card'));
    for (const press of params.getAll('press')) options.push('--press', press);
    if (params.get('seconds')) options.push('--seconds', params.get('seconds'));
    for (const flag of ['no-xms', 'no-ems']) if (params.has(flag)) options.push('--' + flag);
    for (const name of ['xms-kb', 'ems-kb', 'conventional-kb']) {
      if (params.get(name)) options.push('--' + name, params.get(name));
    }
    return options;
  }
  function dosArguments() {
    return (params.get('args') || '').split(/\s+/).filter((a) => a.length > 0);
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
    document.getElementById('console').textContent = consoleText;
  }

  // ---- The picture ----------------------------------------------------------------------
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(320, 200);
  const image32 = new Uint32Array(image.data.buffer);
  const palette = new Uint32Array(256);
  const pending = [];
  const spare = [];
  const shown = { index: -1, seconds: 0, wall: 0, graphics: false };
  const counts = { received: 0, presented: 0, dropped: 0, restarts: 0 };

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
    shown.index = frame.index;
    shown.seconds = frame.seconds;
    shown.wall = now;
    shown.graphics = frame.graphics;
    ++counts.presented;
    counts.dropped += due;
    for (const f of pending.splice(0, due + 1)) spare.push(f);
  }

  // The page's own text and styles are written only when they change: every write makes the
  // browser lay the page out again at the next picture, which on a slow phone costs more than
  // the picture itself.
  let shownWhich = null;
  function showWhich() {
    const graphics = shown.graphics && state === 'running';
    if (graphics === shownWhich) return;
    shownWhich = graphics;
    canvas.style.display = graphics ? 'block' : 'none';
    document.getElementById('console').style.display = graphics ? 'none' : 'block';
  }

  // The largest whole multiple of 320x240 that fits (4:3 with crisp pixels), or the largest
  // 4:3 box when not even one does.
  function layout() {
    const box = document.getElementById('monitor');
    const w = box.clientWidth, h = box.clientHeight;
    const k = Math.floor(Math.min(w / 320, h / 240));
    const width = k >= 1 ? 320 * k : Math.min(w, (h * 4) / 3);
    for (const el of [canvas, document.getElementById('console')]) {
      el.style.width = `${width}px`;
      el.style.height = `${(width * 3) / 4}px`;
    }
    document.getElementById('console').style.fontSize = `${(width * 3) / 4 / 25 / 1.2}px`;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.getElementById('monitor').requestFullscreen().catch(() => {});
  }

  // ---- The sound ------------------------------------------------------------------------
  const sound = { context: null, node: null, delay: 0, delayKnown: false, report: null, reportAt: 0,
                  postedSinceReport: 0, rate: 0, blocks: 0, reports: 0 };

  async function openSound() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    sound.context = new AudioContextClass();
    // A page opened from disk has no origin to load a blob: from, but a data: URL loads
    // anywhere; a served page takes it as well.
    const source = document.getElementById('zirv-worklet').textContent;
    const bytes = new TextEncoder().encode(source);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 4096) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    await sound.context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(binary));
    sound.node = new AudioWorkletNode(sound.context, 'zirv-output', { outputChannelCount: [2] });
    sound.node.port.onmessage = (event) => {
      sound.report = event.data;
      ++sound.reports;
      sound.reportAt = performance.now() / 1000;
      sound.postedSinceReport = 0;
    };
    sound.node.connect(sound.context.destination);
    await sound.context.resume();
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

  // ---- Seeking and pausing: the viewer's, never the program's ------------------------------
  let scenes = [];
  let showEnd = 0;
  let paused = false;
  function onScenes(list, end) {
    scenes = list;
    showEnd = end;
    const bar = document.getElementById('seekbar');
    for (const m of bar.querySelectorAll('.mark')) m.remove();
    for (const s of scenes) {
      const mark = document.createElement('div');
      mark.className = 'mark';
      mark.title = `scene ${s.scene}`;
      mark.style.left = `${(100 * s.seconds) / end}%`;
      bar.appendChild(mark);
    }
  }
  function onSoundBreak() {
    // The pictures waiting belong to the moment left behind.
    for (const f of pending.splice(0)) spare.push(f);
    if (sound.node) sound.node.port.postMessage({ soundBreak: true });
  }
  // A seek back starts the program again. Shown from power-on (Home), the page starts afresh
  // with the text screen the program writes again; run unseen to a later moment, the picture
  // stays until the target's comes.
  function onRestarting(shownFromPowerOn) {
    for (const f of pending.splice(0)) spare.push(f);
    if (!shownFromPowerOn) return;
    consoleBytes.length = 0;
    consoleText = '';
    document.getElementById('console').textContent = '';
    Object.assign(shown, { index: -1, seconds: 0, wall: performance.now() / 1000, graphics: false });
  }
  function onPaused(isPaused) {
    paused = isPaused;
    document.getElementById('pause').textContent = paused ? 'play' : 'pause';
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
  let shownTime = '';
  let shownFill = '';
  function showTime() {
    const t = shown.seconds;
    const scene = sceneAt(t);
    const time = `${clock(t)}${showEnd ? ' / ' + clock(showEnd) : ''}${scene ? ' scene ' + scene : ''}${paused ? ' (paused)' : ''}`;
    if (time !== shownTime) document.getElementById('time').textContent = shownTime = time;
    // A thousandth of the bar is less than a pixel of it on any screen.
    const fill = showEnd ? `${Math.min(100, (100 * t) / showEnd).toFixed(1)}%` : '0';
    if (fill !== shownFill) document.getElementById('seekfill').style.width = shownFill = fill;
  }
  const viewerKeys = { Space: '#pause', ArrowLeft: '#back', ArrowRight: '#on', PageUp: '#previous',
                       PageDown: '#next', Home: '#home' };
  document.getElementById('pause').addEventListener('click', () => {
    if (state === 'running') keys.push('#pause');
  });
  document.getElementById('seekbar').addEventListener('click', (event) => {
    if (state !== 'running' || !showEnd) return;
    const box = event.currentTarget.getBoundingClientRect();
    keys.push(`#at:${(((event.clientX - box.left) / box.width) * showEnd).toFixed(3)}`);
  });

  // ---- Keys -----------------------------------------------------------------------------
  // The keys the virtual PC's key script knows, so that every one of them can be replayed.
  function keyName(event) {
    if (event.code === 'Escape') return 'esc';
    if (event.code === 'Enter' || event.code === 'NumpadEnter') return 'enter';
    const m = /^Key([A-Z])$/.exec(event.code);
    return m ? m[1].toLowerCase() : null;
  }
  const keys = [];
  let keyLog = [];

  function replayCommand() {
    const dos = dosArguments();
    return ['zirv', ...pcOptions(), ...keyLog, ...(dos.length ? ['--', ...dos] : [])].join(' ');
  }
  // The session's key log, whole: cut back at every seek back to what replays the run shown.
  function onKeyLog(presses) {
    keyLog = presses.match(/--press \S+/g) || [];
    document.getElementById('keylog').textContent = replayCommand();
    const link = document.getElementById('keylog-download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([replayCommand() + '\n'], { type: 'text/plain' }));
  }

  // ---- Starting and ending ----------------------------------------------------------------
  let state = 'waiting';
  let endCode = null;
  let errors = [];

  async function start() {
    if (state !== 'waiting') return;
    state = 'starting';
    document.getElementById('start').style.display = 'none';
    try {
      await openSound();
    } catch (e) {
      errors.push('no sound: ' + e);
    }
    const module = await createZirv({
      print: (line) => console.log(line),
      // What the native build says on stderr shares its terminal with the console.
      printErr: (line) => {
        console.warn(line);
        consoleText += line + '\n';
        document.getElementById('console').textContent = consoleText;
      },
      onConsole: addConsole,
      onFrame,
      onAudio,
      takeKey: () => keys.shift() || null,
      onKeyLog,
      onRestarting,
      onScenes,
      onSoundBreak,
      onPaused,
      onEnded: (code, reason) => {
        state = 'ended';
        endCode = code;
        document.title = 'zirv (ended)';
        if (reason) errors.push(reason);
      },
    });
    state = 'running';
    module.callMain([...pcOptions(), '--', ...dosArguments()]);
  }

  function loop() {
    presentDue();
    showWhich();
    showTime();
    requestAnimationFrame(loop);
  }

  document.addEventListener('keydown', (event) => {
    if (event.code === 'F11') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (state === 'waiting') {
      event.preventDefault();
      start();
      return;
    }
    if (viewerKeys[event.code]) {
      event.preventDefault();
      if (!event.repeat && state === 'running') keys.push(viewerKeys[event.code]);
      return;
    }
    const name = keyName(event);
    if (!name || event.repeat || state !== 'running') return;
    event.preventDefault();
    keys.push(name);
  });
  document.getElementById('start').addEventListener('click', start);
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();
  requestAnimationFrame(loop);

  window.zirv = {
    get state() { return state; },
    get endCode() { return endCode; },
    get errors() { return errors.slice(); },
    get keyLog() { return keyLog.slice(); },
    get scenes() { return scenes.slice(); },
    get showEnd() { return showEnd; },
    get paused() { return paused; },
    get timeText() { return document.getElementById('time').textContent; },
    get shown() { return { ...shown }; },
    get consoleBytes() { return consoleBytes.slice(); },
    get consoleText() { return consoleText; },
    get replayCommand() { return replayCommand(); },
    stats() {
      const r = sound.report || {};
      return { ...counts, shown: { ...shown }, wall: performance.now() / 1000, soundDelay: sound.delay,
               underruns: r.underruns || 0, lateBlocks: r.late || 0, peak: r.peak || 0,
               loudSamples: r.loud || 0, soundBlocks: sound.blocks, soundReports: sound.reports, contextState: sound.context ? sound.context.state : 'none' };
    },
    // The picture on the canvas now and the frame it is, read in one go.
    readBack() {
      const data = context.getImageData(0, 0, 320, 200).data;
      let text = '';
      for (let at = 0; at < 64000; at += 4096) {
        const rgb = new Uint8Array(4096 * 3);
        for (let i = 0; i < 4096 && at + i < 64000; ++i) {
          rgb[i * 3] = data[(at + i) * 4];
          rgb[i * 3 + 1] = data[(at + i) * 4 + 1];
          rgb[i * 3 + 2] = data[(at + i) * 4 + 2];
        }
        text += String.fromCharCode.apply(null, rgb.subarray(0, Math.min(4096, 64000 - at) * 3));
      }
      return { index: shown.index, graphics: shown.graphics, rgb: btoa(text) };
    },
  };
})();
