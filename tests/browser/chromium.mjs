// Debian's chromium, headless, driven by playwright-core from DRIVER (a
// node_modules folder): kept off the network and out of any profile of the
// user's (the driver starts it with a new empty profile of its own), for the
// page's test and its benchmark.
import {createRequire} from 'node:module';
import {join, resolve} from 'node:path';

export async function launchChromium(driver) {
  const {chromium} = createRequire(join(resolve(driver), 'index.js'))('playwright-core');
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
  ];
  // As root, chromium starts only without its sandbox.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({executablePath: '/usr/bin/chromium', args});
}
