// The module travels inside the page: its script (emscripten's glue) and its wasm, each
// gzip-compressed and cut into base-85 parts, every part followed by a call of zirvPart().
// A part is unpacked as soon as the parser has it, so the wasm compiles while the rest of the
// page is still on its way, and the parts count gives the progress. window.zirvUnpack.ready
// settles with { glue, module } (the glue's text and the compiled WebAssembly.Module).
(function () {
  'use strict';

  const listeners = [];
  const state = { total: 0, received: 0, error: null };
  let streams = null;
  let settle = null;
  const ready = new Promise((resolve, reject) => { settle = { resolve, reject }; });
  // A rejection nobody has listened to yet is no error of the page's.
  ready.catch(() => {});

  function fail(error) {
    if (state.error) return;
    state.error = error;
    settle.reject(error);
    for (const listener of listeners) listener();
  }

  // One gzip stream, fed part by part; `take` reads what it unpacks.
  function inflater(take) {
    const inflate = new DecompressionStream('gzip');
    const writer = inflate.writable.getWriter();
    const result = take(inflate.readable);
    return { writer, result };
  }

  function compile(readable) {
    const response = new Response(readable, { headers: { 'Content-Type': 'application/wasm' } });
    if (WebAssembly.compileStreaming) return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  }

  // The packer's digits (Z85's, with '_' for '<'): 5 for every 4 bytes, the last group
  // padded with `pad` bytes.
  const digits = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&_>()[]{}@%$#';
  const digitValue = new Uint8Array(128);
  for (let i = 0; i < digits.length; ++i) digitValue[digits.charCodeAt(i)] = i;
  function bytesOf(text, pad) {
    const bytes = new Uint8Array((text.length / 5) * 4);
    for (let at = 0, out = 0; at < text.length; at += 5, out += 4) {
      let value = 0;
      for (let i = 0; i < 5; ++i) value = value * 85 + digitValue[text.charCodeAt(at + i)];
      bytes[out] = value >>> 24;
      bytes[out + 1] = (value >>> 16) & 255;
      bytes[out + 2] = (value >>> 8) & 255;
      bytes[out + 3] = value & 255;
    }
    return pad ? bytes.subarray(0, bytes.length - pad) : bytes;
  }

  // The packer's first call: how much is to come.
  window.zirvPayload = (layout) => {
    state.total = layout.total;
    if (typeof DecompressionStream !== 'function') {
      fail(new Error('this browser cannot unpack the page (it has no DecompressionStream); ' +
                     'a recent Chromium, Firefox or Safari can'));
      return;
    }
    streams = {
      glue: inflater((readable) => new Response(readable).text()),
      wasm: inflater(compile),
    };
    Promise.all([streams.glue.result, streams.wasm.result])
      .then(([glue, module]) => settle.resolve({ glue, module }), fail);
  };

  // Each part: the text/plain script just before the call.
  window.zirvPart = () => {
    const part = document.currentScript.previousElementSibling;
    const text = part.textContent.trim();
    part.remove();
    state.received += text.length;
    for (const listener of listeners) listener();
    if (!streams || state.error) return;
    const stream = streams[part.dataset.stream];
    stream.writer.write(bytesOf(text, Number(part.dataset.pad || 0))).catch(fail);
    if (part.hasAttribute('data-last')) stream.writer.close().catch(fail);
  };

  window.zirvUnpack = {
    ready,
    // 0..1 of the parts received.
    get progress() { return state.total ? state.received / state.total : 0; },
    get error() { return state.error; },
    onChange(listener) { listeners.push(listener); },
  };
})();
