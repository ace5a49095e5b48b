// The inspector panel on the page: a canvas beside the picture on a desktop, below it (the
// page scrolling) on a phone, showing what the program and the virtual PC were doing at the
// moment of the picture on the screen. The wasm keeps a snapshot of every picture it sends
// and draws the panel with the window's own code into RGBA pixels in its memory; this only
// says which picture is shown, and copies the rectangles that changed onto the canvas.
// ?inspect=1 (or #inspect=1) opens it, the inspect button and Tab open and close it.
window.zirvInspector = (function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const hashParams = new URLSearchParams(location.hash.replace(/^#/, ''));
  const asked = (params.get('inspect') ?? hashParams.get('inspect') ?? '0') !== '0';
  // Beside the picture, the picture keeps at least its own 320 columns, as in the window.
  const kLeastPictureWidth = 320;
  // A panel beside the picture in less height than this would show too little of itself:
  // then it goes below, where the page scrolls to it.
  const kLeastBesideHeight = 480;

  const box = $('inspector');
  const canvas = $('panel');
  const button = $('inspect');
  const context = canvas.getContext('2d', { alpha: false });
  let shown = asked;
  let module = null;
  let image = null;
  let imageBuffer = null;
  let shownSeconds = null;
  let composed = 0;

  // The page's layout, given by the page's script once it has one.
  const api = {
    relayout: () => {},
    place, settle, present, toggle, attach, rowText, differingPixels,
    get shown() { return shown; },
    get composed() { return composed; },
    get markedRow() { return module ? module._zirv_inspector_marked_row() : -1; },
  };

  if (asked) document.body.classList.add('inspect-asked');

  // Where the panel goes in a room of `width` x `height` CSS px above the controls, at whole
  // device pixels per pixel of the panel: beside while the picture keeps its columns and
  // the panel nearly its height (grown by whole steps while there is room), else below at
  // the largest whole scale that fits the width.
  function place(width, height, full) {
    if (!shown || full) return { mode: 'none', width: 0, height: 0 };
    const ratio = window.devicePixelRatio || 1;
    const w = canvas.width;
    const h = canvas.height;
    let k = Math.ceil(ratio);
    if (width - (w * k) / ratio >= kLeastPictureWidth && height >= kLeastBesideHeight) {
      while ((h * (k + 1)) / ratio <= height && ((w + kLeastPictureWidth) * (k + 1)) / ratio <= width) ++k;
      return { mode: 'beside', width: (w * k) / ratio, height: (h * k) / ratio };
    }
    k = Math.max(1, Math.min(Math.floor((width * ratio) / w), 2 * Math.ceil(ratio)));
    return { mode: 'below', width: (w * k) / ratio, height: (h * k) / ratio };
  }

  // The page's layout puts it there.
  function settle(placed) {
    const player = $('player');
    player.classList.toggle('inspect-beside', placed.mode === 'beside');
    player.classList.toggle('inspect-below', placed.mode === 'below');
    box.hidden = placed.mode === 'none';
    canvas.style.width = `${placed.width}px`;
    canvas.style.height = `${placed.height}px`;
  }

  function showButton() {
    button.setAttribute('aria-pressed', shown ? 'true' : 'false');
    button.title = `${shown ? 'hide' : 'show'} the inspector (Tab)`;
  }

  // The changed rectangles go from the wasm's pixels to the canvas; the picture of the
  // pixels is made again only when the wasm memory grew (its buffer is then a new one).
  function put(count) {
    const heap = module.HEAPU8;
    if (!image || imageBuffer !== heap.buffer) {
      imageBuffer = heap.buffer;
      const pixels = module._zirv_inspector_pixels();
      image = new ImageData(new Uint8ClampedArray(imageBuffer, pixels, canvas.width * canvas.height * 4),
                            canvas.width, canvas.height);
    }
    const rects = module._zirv_inspector_rects() >> 2;
    const words = module.HEAP32;
    for (let i = 0; i < count; ++i) {
      const at = rects + i * 4;
      context.putImageData(image, 0, 0, words[at], words[at + 1], words[at + 2], words[at + 3]);
    }
  }

  // The picture of `seconds` is on the screen now.
  function present(seconds) {
    shownSeconds = seconds;
    if (!shown || !module) return;
    put(module._zirv_inspector_present(seconds));
    ++composed;
  }

  function toggle() {
    shown = !shown;
    showButton();
    if (module) module._zirv_inspector_show(shown ? 1 : 0);
    api.relayout();
    if (shown && shownSeconds !== null) present(shownSeconds);
  }

  // The module of the run: the panel's size is the wasm's.
  function attach(m) {
    module = m;
    image = null;
    const w = m._zirv_inspector_width();
    const h = m._zirv_inspector_height();
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      api.relayout();
    }
    m._zirv_inspector_show(shown ? 1 : 0);
  }

  button.addEventListener('click', toggle);
  // Tab as in the window, where the page takes keys (the show running or ended) and no
  // control holds the focus: from a control, Tab moves the focus on as everywhere, and
  // Shift+Tab always does, so the controls stay within a keyboard's reach.
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Tab' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
    const state = document.body.dataset.state;
    if (state !== 'running' && state !== 'ended') return;
    const focus = document.activeElement;
    if (focus && focus !== document.body && focus.matches('button, a, input, select, textarea, summary, [tabindex]')) return;
    event.preventDefault();
    if (!event.repeat) toggle();
  });
  showButton();

  // For whoever looks (the browser tests): the panel's text as the wasm laid it out, and
  // whether the canvas holds every pixel the wasm drew.
  function rowText(row) {
    if (!module) return '';
    const heap = module.HEAPU8;
    let at = module._zirv_inspector_row(row);
    let text = '';
    while (heap[at]) text += String.fromCharCode(heap[at++]);
    return text;
  }
  function differingPixels() {
    if (!module) return -1;
    const have = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const want = module.HEAPU8.subarray(module._zirv_inspector_pixels());
    let differ = 0;
    for (let i = 0; i < have.length; i += 4) {
      if (have[i] !== want[i] || have[i + 1] !== want[i + 1] || have[i + 2] !== want[i + 2]) ++differ;
    }
    return differ;
  }

  return api;
})();
