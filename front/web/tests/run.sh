#!/usr/bin/env bash
# The web front end's tests: the node check (wasm show = native show), the wasm vector forms
# against their plain definitions, and the browser tests (the page in headless Chromium, on a
# desktop and a phone, from disk and from a server).
# Needs `make web` and `make build` first; installs the npm packages the browser tests use
# when they are missing. Two test files at a time: each plays the show in real time.
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$web/node_modules/puppeteer-core" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
# emscripten 3.1.6 output takes node's fetch for a browser's; without it, it reads files.
exec node --no-experimental-fetch --test --test-concurrency=2 \
  "$web/tests/node_check.test.mjs" "$web/tests/vector_forms.test.mjs" \
  "$web/tests/browser.test.mjs" "$web/tests/page_rows.test.mjs" "$web/tests/page_visit.test.mjs" \
  "$web/tests/video.test.mjs" "$web/tests/page_inspector.test.mjs"
