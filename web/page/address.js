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

// What a refused address should change, and the runs the page can play instead, from the program's
// refusal ("brindlex: ?NAME=VALUE is ..."): without the hook, and for a moment past the end, from the
// start or from a moment just before the end. Null for a refusal that names no hook of the address.
export function refusedRuns(href, refusal) {
  const named = /\?([a-z-]+)=(\S*) is /.exec(refusal);
  const url = new URL(href);
  if (!named || !url.searchParams.getAll(named[1]).includes(named[2])) return null;
  const [, name, value] = named;
  // The address's other terms as they were written: a bare ?mute stays bare.
  const address = (t) => {
    const terms = [...url.searchParams].filter(([term, v]) => !(term === name && (v === value || name === 't')));
    if (t !== undefined) terms.push(['t', t]);
    const query = terms.map(([term, v]) => (v === '' && !valuedHooks.includes(term) ? encodeURIComponent(term)
                                                                                       : new URLSearchParams({ [term]: v }))).join('&');
    return `${url.origin}${url.pathname}${query ? `?${query}` : ''}${url.hash}`;
  };
  const past = /past the end of the run \((\d+(?:\.\d+)?) s\)/.exec(refusal);
  if (name === 't' && past) {
    // The first frame shown from ?t=T is present ceil(T x fps): two presents short of the end (given to
    // the millisecond) is one the run still shows, at any frame rate.
    const fps = Number(url.searchParams.get('fps')) || 70;
    const last = String(Math.floor(((Math.ceil(Number(past[1]) * fps) - 2) / fps) * 1000) / 1000);
    return {
      hint: `Give ?t= a moment before ${past[1]} s, or play the run from the start or from its last moment.`,
      offers: [{ label: 'Play from the start', href: address() },
               { label: `Play from the last moment (?t=${last})`, href: address(last) }],
    };
  }
  return {
    hint: `Change ?${name}=${value} in the address, or play the run without it.`,
    offers: [{ label: name === 't' ? 'Play from the start' : `Play without ?${name}=${value}`, href: address() }],
  };
}
