// The loaded sounds: the list to pick one or remove it, the drop zone and the file input. The
// list's buttons are drawn anew on each change; their clicks are taken by one listener on the list.

export class CFileListView {
  // on: { add(files), select(index), remove(index) }
  constructor({ list, drop, pick }, on) {
    this.list = list;
    list.addEventListener('click', (e) => {
      const button = e.target.closest('button[data-action]');
      if (!button) return;
      const index = Number(button.closest('li').dataset.index);
      if (button.dataset.action === 'select') on.select(index);
      else on.remove(index);
    });
    pick.addEventListener('change', () => { on.add([...pick.files]); pick.value = ''; });
    document.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
    document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) drop.classList.remove('over'); });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      drop.classList.remove('over');
      on.add([...e.dataTransfer.files]);
    });
  }

  render(sounds) {
    this.list.textContent = '';
    sounds.files.forEach((f, i) => {
      const item = document.createElement('li');
      item.dataset.index = String(i);
      const pick = document.createElement('button');
      pick.type = 'button';
      pick.className = 'select';
      pick.dataset.action = 'select';
      pick.textContent = f.name;
      pick.setAttribute('aria-current', i === sounds.selected ? 'true' : 'false');
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.dataset.action = 'remove';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove ' + f.name);
      item.append(pick, remove);
      this.list.append(item);
    });
  }
}
