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

// The address of the moment shown: the same run at that moment in the demo's own terms (seed, t,
// and fps and escape-at where it has them), without the tests' checks.
export function momentLink(href, terms) {
  const url = new URL(href);
  const query = url.searchParams;
  query.delete('check');
  for (const [name, value] of new URLSearchParams(terms)) query.set(name, value);
  return url.href;
}
