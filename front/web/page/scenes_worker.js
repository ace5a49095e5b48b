// The page's worker for the seek bar: the fast run of the whole show that finds where its
// scenes begin and where it ends, off the page's own thread, so the show starts at once and
// the page stays live whatever the run meets. It follows the module's glue (createZirv) in
// the worker's script. Each job: { id, module, args, answer }; each answer: { id, list, end,
// stall } or { id, error }.
'use strict';

onmessage = async (event) => {
  const { id, module, args, answer } = event.data;
  let answered = false;
  let failure = null;
  let result = null;
  try {
    const zirv = await createZirv({
      print: () => {},
      printErr: () => {},
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
        return {};
      },
      scenesOnly: true,
      takeCardAnswer: () => {
        if (answered) return null;
        answered = true;
        return answer || null;
      },
      onScenes: (list, end, stall) => { result = { list, end, stall }; },
      onEnded: (code, reason) => { failure = reason || `the run ended with ${code}`; },
    });
    try {
      zirv.callMain(args);
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;
    }
  } catch (e) {
    failure = String(e && e.message ? e.message : e);
  }
  if (result) postMessage({ id, ...result });
  else postMessage({ id, error: failure || 'the run gave no scenes' });
};
