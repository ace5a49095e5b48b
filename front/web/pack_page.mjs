// Puts the page together as one file: the template with the worklet's source, the module
// (wasm inside) and the page script in it, so it opens from disk as well as from any server.
//   node pack_page.mjs TEMPLATE_DIR MODULE_JS OUT_HTML
import fs from 'node:fs';
import path from 'node:path';

const [pageDir, moduleJs, out] = process.argv.slice(2);
// A script's text may not close the element it sits in.
const inline = (file) => fs.readFileSync(file, 'utf8').replace(/<\/(script)/gi, '<\\/$1');
let html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
for (const [mark, file] of [['/*ZIRV_WORKLET*/', path.join(pageDir, 'audio_worklet.js')],
                            ['/*ZIRV_MODULE*/', moduleJs],
                            ['/*ZIRV_PAGE*/', path.join(pageDir, 'zirv_page.js')]]) {
  if (!html.includes(mark)) throw new Error(`the template has no ${mark}`);
  const text = inline(file);
  html = html.replace(mark, () => text);
}
const temporary = `${out}.${process.pid}.part`;
fs.writeFileSync(temporary, html, { flag: 'wx' });
fs.renameSync(temporary, out);
