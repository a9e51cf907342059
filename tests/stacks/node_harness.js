// Runs the Node.js stack's program as a user's process might hold it, and
// watches its blocks:
//   node node_harness.js [--user-locale] REPORT PROGRAM ARGS...
// --user-locale sets the user's locale (setlocale(LC_ALL, "")), as a
// program with translated messages or an addon does. Every value the
// program's orvane_calculate returns, and every pointer it hands to a
// free, are noted; at exit REPORT says "returned N, freed K, lost L": a
// block is lost if it came back as a string (koffi copied the text and
// dropped the pointer) or was never freed.
'use strict';
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const userLocale = args[0] === '--user-locale';
if (userLocale) args.shift();
const [report, program] = [args[0], path.resolve(args[1])];
// koffi as the program has it, from its folder or NODE_PATH: the same
// module object.
const folders = [path.dirname(program), ...(process.env.NODE_PATH || '').split(':').filter(Boolean)];
const koffi = require(require.resolve('koffi', {paths: folders}));
if (userLocale &&
    koffi.load('libc.so.6').func('char *setlocale(int, const char *)')(6 /* LC_ALL */, '') === null) {
  throw new Error('the user\'s locale cannot be set (LOCPATH?)');
}
const returned = [], freed = new Set();
const address = (pointer) => typeof pointer === 'object' && pointer !== null ?
    koffi.address(pointer) : pointer;
const load = koffi.load;
koffi.load = (...loadArgs) => {
  const library = load(...loadArgs), func = library.func.bind(library);
  library.func = (...funcArgs) => {
    const f = func(...funcArgs), declaration = String(funcArgs[0]);
    if (/\borvane_calculate\s*\(/.test(declaration)) {
      return (...callArgs) => {
        const value = f(...callArgs);
        returned.push(value);
        return value;
      };
    }
    if (/\bfree\s*\(/.test(declaration)) {
      return (pointer) => {
        freed.add(address(pointer));
        return f(pointer);
      };
    }
    return f;
  };
  return library;
};
process.on('exit', () => {
  const lost = returned.filter((v) => typeof v === 'string' || !freed.has(address(v)));
  fs.writeFileSync(report, `returned ${returned.length}, freed ${returned.length - lost.length}, lost ${lost.length}\n`);
});
process.argv = [process.argv[0], program, ...args.slice(2)];
require(program);
