// The data files, fetched for the program: no more of each than the run reads, within a time, so
// that a server that never answers, drips or streams for ever, or a file of any size, ends in a
// message naming the URL rather than in "Loading..." or a heap the size of the file.

// Long enough for the slowest connection a person would wait on for 68 KB.
export const fetchSeconds = 20;

// The program's list (web_data_files): a line "name bytes" for each file.
export function parseDataFiles(text) {
  return text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [name, bytes] = line.split(' ');
      return { name, bytes: Number(bytes) };
    });
}

// At most `bytes` of `url`: { bytes } when it came (shorter is for the program to say), with `longer`
// when the file holds more; { reason } when it did not, the server's answer or what went wrong.
export async function fetchAtMost(url, bytes, { seconds = fetchSeconds, fetch = globalThis.fetch } = {}) {
  const signal = AbortSignal.timeout(seconds * 1000);
  let response;
  try {
    response = await fetch(url, { signal });
  } catch (e) {
    return { reason: signal.aborted ? `no answer in ${seconds} s` : e.message };
  }
  if (!response.ok) {
    response.body?.cancel().catch(() => {});
    return { reason: `${response.status} ${response.statusText}`.trim() };
  }
  // One byte past what the program reads says whether there is more, without taking the rest.
  const into = new Uint8Array(bytes + 1);
  let got = 0;
  const reader = response.body?.getReader();
  try {
    while (reader && got < into.length) {
      const { done, value } = await reader.read();
      if (done) break;
      const take = Math.min(value.length, into.length - got);
      into.set(value.subarray(0, take), got);
      got += take;
    }
  } catch (e) {
    // All the program reads came, and then the server went quiet: that is the file.
    if (got < bytes)
      return { reason: signal.aborted ? `only ${got} of ${bytes} bytes in ${seconds} s` : `${e.message} after ${got} bytes` };
  } finally {
    reader?.cancel().catch(() => {});
  }
  const longer = got > bytes;
  return { bytes: into.slice(0, Math.min(got, bytes)), longer };
}
