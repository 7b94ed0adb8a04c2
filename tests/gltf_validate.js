"use strict";
// Runs the Khronos glTF validator on a GLB file for the test suite.
//
//   node gltf_validate.js PACKAGE_DIR GLB_FILE   print the report as JSON
//   node gltf_validate.js PACKAGE_DIR            print the validator version
//
// PACKAGE_DIR is the directory of the gltf-validator npm package. A report
// is printed even for an invalid file; the exit status is 2 only when the
// validator rejects its input outright.
const fs = require("fs");
const path = require("path");

const [packageDir, glbFile] = process.argv.slice(2);
const validator = require(path.resolve(packageDir));

if (glbFile === undefined) {
  process.stdout.write(validator.version() + "\n");
} else {
  const options = {
    uri: path.basename(glbFile),
    format: "glb",
    maxIssues: 0,
    writeTimestamp: false,
  };
  validator.validateBytes(new Uint8Array(fs.readFileSync(glbFile)), options).then(
    (report) => process.stdout.write(JSON.stringify(report) + "\n"),
    (error) => {
      process.stderr.write(String(error) + "\n");
      process.exitCode = 2;
    },
  );
}
