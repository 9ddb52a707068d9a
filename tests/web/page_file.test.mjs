// The page file itself: one self-contained HTML file of at most 160 KB,
// whose policy lets it load nothing from anywhere.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { test } from 'node:test';

const file = process.env.TXB_PAGE;
const html = readFileSync(file, 'utf8');

test('the page stays within 160 KB', () => {
  assert.ok(statSync(file).size <= 160 * 1024, `${statSync(file).size} bytes`);
});

test('style and script are inline, and nothing else is referred to', () => {
  const tags = html.match(/<(script|style|link|img|iframe|object|embed|source|audio|video)\b[^>]*>/gi);
  for (const tag of tags) {
    assert.doesNotMatch(tag, /\b(src|href)\s*=\s*(?!["']?data:)/i, tag);
  }
  assert.equal(html.match(/<script\b/gi).length, 1);
  assert.equal(html.match(/<style\b/gi).length, 1);
});

test('the policy allows no request and only the page\'s own code', () => {
  const policy = html.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
  assert.match(policy, /default-src 'none'/);
  assert.match(policy, /script-src 'sha256-[A-Za-z0-9+/=]+' 'wasm-unsafe-eval';/);
  assert.doesNotMatch(policy, /unsafe-inline|https?:|\*/);
});
