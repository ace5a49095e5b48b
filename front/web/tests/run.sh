#!/usr/bin/env bash
# The web front end's tests: the node check (wasm show = native show), the wasm vector forms
# against their plain definitions, and the browser test (the page in headless Chromium). Needs `make web` and `make build` first; installs the npm
# packages the browser test uses when they are missing.
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$web/node_modules/puppeteer-core" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
# emscripten 3.1.6 output takes node's fetch for a browser's; without it, it reads files.
exec node --no-experimental-fetch --test --test-concurrency=2 \
  "$web/tests/node_check.test.mjs" "$web/tests/vector_forms.test.mjs" "$web/tests/browser.test.mjs" \
  "$web/tests/video.test.mjs"
