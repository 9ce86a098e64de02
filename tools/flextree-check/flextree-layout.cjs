'use strict';
// Lays trees out with d3-flextree, an independent implementation of the
// non-layered tidy-tree algorithm, for the layout cross-check and benchmark.
//
//   node flextree-layout.cjs MODULES_DIR TREES.json            positions
//   node flextree-layout.cjs MODULES_DIR TREES.json --time N   timings
//
// TREES.json is an array of trees; a node is {"w": breadth, "h": depth,
// "c": [children]} (sizes include the margins, "c" may be left out).
// Positions: one array per tree of x (centre along the breadth axis) and y
// (top along the depth axis) for every node in pre-order, without spacing
// between neighbours. Timings: one line {"nodes": n, "ms": [...]} per tree,
// the time of each of N layouts of the already built hierarchy.
const path = require('path');
const fs = require('fs');

const [modulesDir, treesFile, mode, roundsText] = process.argv.slice(2);
if (!modulesDir || !treesFile) {
  process.stderr.write('usage: flextree-layout.cjs MODULES_DIR TREES.json [--time N]\n');
  process.exit(2);
}
const { flextree } = require(path.join(modulesDir, 'd3-flextree'));
const trees = JSON.parse(fs.readFileSync(treesFile, 'utf8'));
const layout = flextree({
  children: (data) => data.c,
  nodeSize: (node) => [node.data.w, node.data.h],
  spacing: 0,
});

if (mode === '--time') {
  const rounds = Math.max(1, parseInt(roundsText || '1', 10));
  for (const data of trees) {
    const root = layout.hierarchy(data);
    const ms = [];
    for (let r = 0; r < rounds; ++r) {
      const start = process.hrtime.bigint();
      layout(root);
      ms.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    process.stdout.write(JSON.stringify({ nodes: root.descendants().length, ms }) + '\n');
  }
} else {
  const result = trees.map((data) => {
    const root = layout.hierarchy(data);
    layout(root);
    const positions = [];
    root.eachBefore((node) => positions.push(node.x, node.y));
    return positions;
  });
  process.stdout.write(JSON.stringify(result));
}
