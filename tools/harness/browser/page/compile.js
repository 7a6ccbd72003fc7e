// Rehearse.html's first script: starts compiling the program as soon as the
// page holds its bytes (the element quillmark-wasm: the WebAssembly deflated,
// in base64), so that the browser compiles it on threads of its own while
// the page goes on being read. window.quillmark takes the compiled program
// from here (quillmarkCompiledModule), and hands it to the page's Worker; a
// failure here is its promise's, which every rehearsal then gives.
window.quillmarkCompiledModule = (async () => {
  performance.mark('quillmark: program bytes read');
  const element = document.getElementById('quillmark-wasm');
  const text = element.textContent;
  // Nothing reads the text again.
  element.remove();
  let deflated;
  if (typeof Uint8Array.fromBase64 === 'function') {
    deflated = Uint8Array.fromBase64(text);
  } else {
    const binary = atob(text);
    deflated = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) deflated[i] = binary.charCodeAt(i);
  }
  // Inflated from memory: a Blob's stream would be read back a piece at a
  // time, each piece waiting its turn behind the reading of the page. Then
  // compiled whole, off the page's thread; compiling as it streams in would
  // hold the page's thread at every piece.
  const inflated = new Response(deflated).body.pipeThrough(new DecompressionStream('deflate-raw'));
  const wasm = await new Response(inflated).arrayBuffer();
  performance.mark('quillmark: inflated');
  const module = await WebAssembly.compile(wasm);
  performance.mark('quillmark: compiled');
  return module;
})();
