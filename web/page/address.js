// The page's address and its terms: the page's own (where the data is, sound or none, the checks),
// the hooks it hands the program as its command line, and the address of a moment of the run.

// Hooks whose value is the point even when it is empty: the program refuses an empty one.
const valuedHooks = ['seed', 'fps', 'escape-at', 't', 'volume'];

export function pageTerms(search) {
  const params = new URLSearchParams(search);
  const virtualTime = params.has('virtual');
  return {
    params,
    virtualTime,
    mute: params.has('mute') || virtualTime,
    check: params.has('check'),
    dataDir: (params.get('data') || 'data').replace(/\/+$/, ''),
  };
}

// The hooks as the program takes them: "name=value", or "name" alone; the data's place is the page's.
export function commandLine(params) {
  const args = [];
  for (const [name, value] of params) {
    if (name === 'data') continue;
    args.push(value === '' && !valuedHooks.includes(name) ? name : `${name}=${value}`);
  }
  return args;
}

// The address of the moment shown: the same run (its seed) at ?t=, to the tenth of a second below it,
// without the tests' checks.
export function momentLink(href, seed, positionMs) {
  const url = new URL(href);
  const query = url.searchParams;
  query.delete('check');
  if (!query.has('seed')) query.set('seed', String(seed));
  query.set('t', (Math.floor(positionMs / 100) / 10).toString());
  return url.href;
}
