// Runs the Khronos glTF validator on .glb files; prints each file's errors and warnings count and
// every error; exits 1 when any file has an error.
// Usage: NODE_PATH=<folder with gltf-validator> node gltf_validate.js FILE.glb...
const fs = require('fs');
const validator = require('gltf-validator');

async function main(files) {
  let failed = false;
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {maxIssues: 100});
    const {numErrors, numWarnings} = report.issues;
    console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings`);
    for (const message of report.issues.messages) {
      if (message.severity === 0) console.log(`  ${message.code} ${message.pointer || ''}: ${message.message}`);
    }
    if (numErrors > 0) failed = true;
  }
  process.exit(failed ? 1 : 0);
}

main(process.argv.slice(2)).catch((error) => {
  console.error(error);
  process.exit(1);
});
