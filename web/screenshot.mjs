// Makes the README's picture of the page: the bundled mission archive
// opened, its briefing shown, in a headless Chromium.
//   cmake --build build/web --target screenshot   (writes docs/page.png)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { launch, openPage } from '../tests/web/browser.mjs';

const [out] = process.argv.slice(2);
const browser = await launch();
const { page } = await openPage(browser, { width: 960, height: 720 });
await page.getByLabel(/^Open/).setInputFiles({
  name: 'mission.hog',
  mimeType: 'application/octet-stream',
  buffer: readFileSync(join(process.env.TXB_EXAMPLES_DIR, 'mission.hog')),
});
await page.locator('#text-label').filter({ hasText: 'BRIEFING.TXB' }).waitFor();
await page.screenshot({ path: out });
await browser.close();
console.log(`screenshot: ${out}`);
