// The browser tests' results as a JUnit report, the form ctest reads from the
// GoogleTest programs: one suite of cases, each with its failures.
import {mkdirSync, writeFileSync} from 'node:fs';
import {dirname} from 'node:path';

// cases: [{name, failures: [message, ...]}]; written to the file report.
export function writeJUnit(report, suite, cases) {
  const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  const failed = cases.filter((c) => c.failures.length > 0).length;
  const testcases = cases.map((c) =>
    `    <testcase name="${escaped(c.name)}" status="run">\n` +
    c.failures.map((f) => `      <failure message="${escaped(f)}"/>\n`).join('') +
    '    </testcase>\n').join('');
  mkdirSync(dirname(report), {recursive: true});
  writeFileSync(report,
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<testsuites tests="${cases.length}" failures="${failed}" disabled="0" errors="0" name="AllTests">\n` +
    `  <testsuite name="${escaped(suite)}" tests="${cases.length}" failures="${failed}" disabled="0" errors="0">\n` +
    testcases + '  </testsuite>\n</testsuites>\n');
}
