// The status line: what the page or the run says now, under the warnings about the data files,
// which stay in view above whatever comes next.
export function statusLine(element) {
  const warnings = [];
  let told = [];  // what a tool said of the last file given to the page, until the next
  let lastWord = '';  // the program's latest message, its word on how a stopped run ended
  let shown = '';
  const render = (text) => {
    shown = text;
    element.textContent = [...warnings, ...told, text].join('\n');
  };
  return {
    show: render,
    tools(lines) {
      told = lines;
      // A tool's lines are long: the status then takes a row of its own.
      element.classList.toggle('told', told.length > 0);
      render(shown);
    },
    warn(line) {
      if (!warnings.includes(line)) warnings.push(line);
    },
    // A line on the program's stderr: a warning about a data file, or its latest word.
    programSaid(line, aboutData) {
      if (aboutData) this.warn(line);
      else lastWord = line;
      render(lastWord);
    },
    get lastWord() {
      return lastWord;
    },
  };
}
