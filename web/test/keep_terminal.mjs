// Run in a page before its scripts: keeps the terminal the page makes as
// window.callwrightTestTerminal, where a test or a measurement can read it
// (the page itself leaves no handle to it).
export function keepTheTerminal() {
  let made;
  Object.defineProperty(window, "Terminal", {
    configurable: true,
    get: () => made,
    set: (xterm) => {
      made = class extends xterm {
        constructor(...options) {
          super(...options);
          Object.defineProperty(window, "callwrightTestTerminal", { value: this });
        }
      };
    },
  });
}
